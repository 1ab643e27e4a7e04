#pragma once

// SIGTERM, SIGINT and SIGHUP, caught so that the app can quit the normal way (saving its
// settings) from its message thread instead of dying where it stands.
namespace QuitSignals
{
void install();
// The signal that asked the app to quit, or 0.
int received() noexcept;
} // namespace QuitSignals
