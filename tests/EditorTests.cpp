/*
 * Exercises the plug-in editor over a fresh processor: its layout at the default and extreme
 * sizes, how a stored window size and preset choice are read back and clamped, the preset menu and
 * stepping, the A/B and copy buttons, the controls' link to the parameters, and the per-tick meter
 * and animation arithmetic. The tests call timerCallback by hand, each call standing for one
 * display tick, and paint snapshots without showing a window. One test runs processBlock on a
 * second thread while editors are created and destroyed, and one saves pictures of the whole
 * window.
 */
#include "PaintHelpers.h"
#include "ProcessorFixture.h"
#include "TestSignals.h"
#include "editor/FactoryPresets.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace
{
struct EditorFixture
{
    // The size is written into the state's uiW and uiH before the editor exists, so the
    // constructor reads it; a width of 0 leaves the default 1020 x 620.
    explicit EditorFixture(int width = 0, int height = 0)
    {
        if (width > 0)
        {
            fixture.processor->apvts.state.setProperty("uiW", width, nullptr);
            fixture.processor->apvts.state.setProperty("uiH", height, nullptr);
        }
        editor = std::make_unique<QuillonVoiceEditor>(*fixture.processor);
    }

    juce::Rectangle<int> bounds(const juce::Component& c) const { return c.getBounds(); }

    // Declared before the editor, so it is built first and destroyed last, and the editor never
    // outlives its processor.
    ProcessorFixture fixture;
    std::unique_ptr<QuillonVoiceEditor> editor;
};

// Item ids start at 1, so ticked gets a zero-based index, or -1 when no item is ticked; if several
// are ticked, the last one wins.
std::vector<juce::String> menuItems(const juce::PopupMenu& menu, int& ticked)
{
    std::vector<juce::String> names;
    ticked = -1;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID - 1;
        names.push_back(it.getItem().text);
    }
    return names;
}

// Pushes a loud sine below 2 kHz into the output ring, as a playing processor would.
void fillOutputRing(QuillonVoiceProcessor& p, float amplitude)
{
    // 8192 samples of an 1800 Hz sine at a 48 kHz rate.
    p.outRing.push(8192, [amplitude](int i) { return signals::sine(1800.0, 48000.0, i, amplitude); });
}
} // namespace

TEST(Editor, LayoutAtTheDefaultSize)
{
    EditorFixture f;
    auto& e = *f.editor;
    using R = juce::Rectangle<int>;
    // At 1020 x 620 the bands stack as header 0-48, a 6-pixel gap, analyzer 54-468, another gap,
    // controls 474-602 and footer 602-620. The knobs are 92 wide and spaced 96 apart from x = 14.
    const std::pair<const char*, std::pair<R, R>> table[] = {
        {"header", {e.headerArea, R(0, 0, 1020, 48)}},
        {"controls", {e.controlsArea, R(0, 474, 1020, 128)}},
        {"footer", {e.footerArea, R(0, 602, 1020, 18)}},
        {"analyzer", {e.analyzer.getBounds(), R(10, 54, 1000, 414)}},
        {"presets", {e.presetsButton.getBounds(), R(596, 11, 74, 26)}},
        {"prev", {e.prevButton.getBounds(), R(676, 11, 24, 26)}},
        {"label", {e.presetLabel.getBounds(), R(700, 12, 150, 24)}},
        {"next", {e.nextButton.getBounds(), R(850, 11, 24, 26)}},
        {"ab", {e.abButton.getBounds(), R(888, 11, 30, 26)}},
        {"copy", {e.copyButton.getBounds(), R(924, 11, 48, 26)}},
        {"power", {e.powerButton.getBounds(), R(982, 11, 26, 26)}},
        {"echo", {e.echoKnob.getBounds(), R(14, 482, 92, 112)}},
        {"noise", {e.noiseKnob.getBounds(), R(110, 482, 92, 112)}},
        {"clarity", {e.clarityKnob.getBounds(), R(206, 482, 92, 112)}},
        {"deess", {e.deessKnob.getBounds(), R(302, 482, 92, 112)}},
        {"punch", {e.punchKnob.getBounds(), R(398, 482, 92, 112)}},
        {"leveler", {e.levelerButton.getBounds(), R(612, 525, 76, 26)}},
        {"out", {e.outKnob.getBounds(), R(696, 482, 92, 112)}},
        {"meter", {e.meter.getBounds(), R(886, 490, 16, 96)}},
        {"viz", {e.viz.getBounds(), R(906, 488, 100, 100)}},
        {"link", {e.linkButton.getBounds(), R(808, 602, 200, 18)}},
    };
    for (const auto& [name, pair] : table)
        EXPECT_EQ(pair.first, pair.second) << name;
}

TEST(Editor, LayoutAtTheSizeLimits)
{
    // The minimum size is 80 pixels narrower and 80 shorter than the default. The analyzer shrinks
    // to 920 x 334, the left knobs stay put (punch still ends at 490), and the right-hand group
    // shifts left by 80: leveler 612 to 532, out 696 to 616, meter 886 to 806.
    EditorFixture small(940, 540);
    auto& s = *small.editor;
    EXPECT_EQ(s.getWidth(), 940);
    EXPECT_EQ(s.punchKnob.getRight(), 490);
    EXPECT_EQ(s.levelerButton.getX(), 532);
    EXPECT_EQ(s.outKnob.getX(), 616);
    EXPECT_EQ(s.meter.getX(), 806);
    EXPECT_EQ(s.viz.getX(), 826);
    EXPECT_EQ(s.analyzer.getWidth(), 920);
    EXPECT_EQ(s.analyzer.getHeight(), 334);

    // At 2000 wide the right-hand items move by 980: power 982 to 1962, leveler 612 to 1592, out
    // 696 to 1676.
    EditorFixture large(2000, 1200);
    auto& l = *large.editor;
    EXPECT_EQ(l.powerButton.getX(), 1962);
    EXPECT_EQ(l.levelerButton.getX(), 1592);
    EXPECT_EQ(l.outKnob.getX(), 1676);
}

TEST(Editor, SizeIsRememberedAcrossEditorsAndBadStoredSizesAreClamped)
{
    EditorFixture f;
    f.editor->setSize(1200, 700);
    f.editor.reset();
    f.editor = std::make_unique<QuillonVoiceEditor>(*f.fixture.processor);
    EXPECT_EQ(f.editor->getWidth(), 1200);
    EXPECT_EQ(f.editor->getHeight(), 700);
    EXPECT_EQ((int)f.fixture.processor->apvts.state["uiW"], 1200);
    EXPECT_EQ((int)f.fixture.processor->apvts.state["uiH"], 700);

    struct Case
    {
        juce::var w, h;
        int width, height;
    };
    // Out-of-range sizes are clamped to 2000 x 1200 at most and 940 x 540 at least. A string, a
    // void or a NaN falls back to the default for that axis, and fractions are truncated (1500.7
    // becomes 1500).
    const Case cases[] = {
        {100000, -5, 2000, 540},
        {"wide", juce::var(), 1020, 620},
        {1500.7, 800.2, 1500, 800},
        {std::numeric_limits<double>::quiet_NaN(), 3000, 1020, 1200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.w.toString() + " x " + c.h.toString());
        ProcessorFixture p;
        p.processor->apvts.state.setProperty("uiW", c.w, nullptr);
        p.processor->apvts.state.setProperty("uiH", c.h, nullptr);
        QuillonVoiceEditor editor(*p.processor);
        EXPECT_EQ(editor.getWidth(), c.width);
        EXPECT_EQ(editor.getHeight(), c.height);
    }
}

TEST(Editor, PresetMenuSteppingAndRestoredChoice)
{
    EditorFixture f;
    auto& e = *f.editor;
    int ticked = -1;
    const auto names = menuItems(e.buildPresetMenu(), ticked);
    const std::vector<juce::String> expected{"Init",        "Podcast Standard", "Echoey Room", "Call Rescue",
                                             "Radio Punch", "Gentle Touch",     "Max Cleanup", "Warm Voice"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ticked, 0);

    // The menu reports 1-based item ids, so 5 selects index 4; 0 means the menu was dismissed and
    // leaves the choice as it was.
    e.presetMenuClosed(5); // "Radio Punch"
    EXPECT_EQ(e.presetIndex, 4);
    EXPECT_EQ(e.presetLabel.getText(), "Radio Punch");
    EXPECT_FLOAT_EQ(f.fixture.get("punch"), 70.0f);
    menuItems(e.buildPresetMenu(), ticked);
    EXPECT_EQ(ticked, 4);

    e.presetMenuClosed(0); // dismissed
    EXPECT_EQ(e.presetIndex, 4);

    e.applyPreset(0);
    // Stepping wraps both ways: back from Init lands on index 7, and eight steps forward over the
    // eight presets return to index 0.
    e.prevButton.onClick();
    EXPECT_EQ(e.presetLabel.getText(), "Warm Voice");
    e.nextButton.onClick();
    EXPECT_EQ(e.presetLabel.getText(), "Init");
    for (int i = 0; i < 8; ++i)
        e.nextButton.onClick();
    EXPECT_EQ(e.presetIndex, 0);

    struct Case
    {
        juce::var index, name;
        int presetIndex;
        const char* label;
    };
    // A stored index is clamped to 0-7 (12 becomes 7, -3 becomes 0); a stored presetName replaces
    // the label text while the index stays as stored.
    const Case cases[] = {
        {12, juce::var(), 7, "Warm Voice"},
        {-3, juce::var(), 0, "Init"},
        {2, "My Own Name", 2, "My Own Name"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index.toString());
        ProcessorFixture p;
        p.processor->apvts.state.setProperty("presetIdx", c.index, nullptr);
        if (!c.name.isVoid())
            p.processor->apvts.state.setProperty("presetName", c.name, nullptr);
        QuillonVoiceEditor editor(*p.processor);
        EXPECT_EQ(editor.presetIndex, c.presetIndex);
        EXPECT_EQ(editor.presetLabel.getText(), c.label);
        menuItems(editor.buildPresetMenu(), ticked);
        EXPECT_EQ(ticked, c.presetIndex);
    }
    ProcessorFixture p;
    p.processor->apvts.state.setProperty("presetIdx", 12, nullptr);
    QuillonVoiceEditor editor(*p.processor);
    // The clamped index 7 is what stepping starts from, so one step forward wraps to Init.
    editor.nextButton.onClick();
    EXPECT_EQ(editor.presetLabel.getText(), "Init");
}

TEST(Editor, AbAndCopyButtons)
{
    EditorFixture f;
    auto& e = *f.editor;
    f.fixture.set("echo", 30.0f);
    EXPECT_EQ(e.abButton.getButtonText(), "A");

    // In B the echo still reads 30; after it is set to 80 in B, returning to A brings back 30.
    e.abButton.onClick();
    EXPECT_EQ(e.abButton.getButtonText(), "B");
    EXPECT_FLOAT_EQ(f.fixture.get("echo"), 30.0f);
    f.fixture.set("echo", 80.0f);
    e.abButton.onClick();
    EXPECT_EQ(e.abButton.getButtonText(), "A");
    EXPECT_FLOAT_EQ(f.fixture.get("echo"), 30.0f);

    // Copy leaves the A letter showing and the live echo value at 30.
    e.copyButton.onClick();
    EXPECT_EQ(e.abButton.getButtonText(), "A");
    EXPECT_FLOAT_EQ(f.fixture.get("echo"), 30.0f);

    // A state restored by the host shows its letter within one tick.
    QuillonVoiceProcessor source;
    source.toggleAB();
    juce::MemoryBlock state;
    source.getStateInformation(state);
    // Only the state changes here, not the editor; the single tick that follows must pick up the
    // restored B slot.
    f.fixture.processor->setStateInformation(state.getData(), (int)state.getSize());
    e.timerCallback();
    EXPECT_EQ(e.abButton.getButtonText(), "B");
}

TEST(Editor, ControlsFollowTheParameters)
{
    EditorFixture f;
    auto& e = *f.editor;
    // sendNotificationSync makes the button's attachment write the parameter before the check that
    // follows.
    e.powerButton.setToggleState(false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(f.fixture.get("power"), 0.0f);
    e.levelerButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(f.fixture.get("leveler"), 1.0f);
    f.fixture.set("punch", 42.0f);
    EXPECT_NEAR(e.punchKnob.slider.getValue(), 42.0, 1e-6);
    EXPECT_EQ(e.punchKnob.slider.getTooltip(), "Broadcast compression: consistent, up-front voice");
}

// A host that announces a value its parameter refused (not a number) leaves the controls showing
// it for one display tick at most; then they show what the parameter holds.
TEST(Editor, ControlsShowWhatTheParametersHoldAfterAHostAnnouncesNonsense)
{
#if JUCE_DEBUG
    // The check cannot run in a Debug build, because the assertion would stop the test there.
    GTEST_SKIP() << "the framework's attachments assert on such an announcement in a Debug build";
#endif
    EditorFixture f;
    auto& e = *f.editor;
    f.fixture.set("punch", 42.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const char* id : {"power", "leveler", "punch", "out"})
        f.fixture.processor->apvts.getParameter(id)->setValueNotifyingHost(nan);

    // The one tick is what brings the controls back in line with the parameters after the NaN
    // announcements.
    e.timerCallback();
    EXPECT_TRUE(e.powerButton.getToggleState());
    EXPECT_FALSE(e.levelerButton.getToggleState());
    EXPECT_EQ(e.punchKnob.slider.getValue(), 0.0);
    EXPECT_EQ(e.outKnob.slider.getValue(), 0.0);
}

TEST(Editor, TimerBallisticsAndPhases)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& p = *f.fixture.processor;

    // Each tick's readings fit the larger of the new peak and the previous value times 0.82 for
    // the level or 0.995 for the hold: 1 becomes 0.82 and then 0.6724, while the hold goes 0.995
    // and then 0.990025.
    p.outPeakL = 1.0f;
    p.outPeakR = 0.0f;
    e.timerCallback();
    EXPECT_FLOAT_EQ(e.meter.levelL, 1.0f);
    EXPECT_FLOAT_EQ(e.meter.holdL, 1.0f);
    p.outPeakL = 0.0f;
    e.timerCallback();
    EXPECT_FLOAT_EQ(e.meter.levelL, 0.82f);
    EXPECT_FLOAT_EQ(e.meter.holdL, 0.995f);
    e.timerCallback();
    EXPECT_FLOAT_EQ(e.meter.levelL, 0.6724f);
    EXPECT_FLOAT_EQ(e.meter.holdL, 0.990025f);

    // Frozen peaks (power off): the meter settles at the last values instead of falling.
    p.outPeakL = 0.5f;
    // After 2000 ticks the decayed hold would be far below 0.5, so both values rest on the
    // unchanged peak of 0.5; the right channel's peak of 0 keeps its level at 0.
    for (int i = 0; i < 2000; ++i)
        e.timerCallback();
    EXPECT_FLOAT_EQ(e.meter.levelL, 0.5f);
    EXPECT_NEAR(e.meter.holdL, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(e.meter.levelR, 0.0f);

    // Silence: the phases step by their constants alone.
    p.outRms = 0.0f;
    // With no signal, the viz phase advances 0.02 and the logo phase 0.025 per tick.
    const float vizPhase = e.viz.phase, logoPhase = e.logoPhase;
    e.timerCallback();
    EXPECT_FLOAT_EQ(e.logoGlow, 0.0f);
    EXPECT_NEAR(e.viz.phase - vizPhase, 0.02f, 1e-5f);
    EXPECT_NEAR(e.logoPhase - logoPhase, 0.025f, 1e-5f);

    // Loud content below 2 kHz drives the glow to exactly 1.
    fillOutputRing(p, 1.0f);
    // Twenty ticks of a full-scale ring drive the glow to 1. At that glow the logo step is 0.145,
    // which is 0.12 above its silent step. The viz step is 0.25 times the RMS plus 0.02, which at
    // an RMS of 0.7 gives 0.195.
    p.outRms = 0.7f;
    for (int i = 0; i < 20; ++i)
        e.timerCallback();
    EXPECT_EQ(e.logoGlow, 1.0f);
    const float before = e.logoPhase, vizBefore = e.viz.phase;
    e.timerCallback();
    EXPECT_NEAR(e.logoPhase - before, 0.145f, 1e-5f);
    EXPECT_NEAR(e.viz.phase - vizBefore, 0.25f * 0.7f + 0.02f, 1e-5f);
}

TEST(Editor, CreateAndDestroyWhileAudioRuns)
{
    ProcessorFixture fixture;
    auto& p = *fixture.processor;
    std::atomic<bool> stop{false};
    // The audio thread keeps feeding 256-sample stereo blocks until stop is set, so each of the 50
    // editors is built, ticked, painted and destroyed while processBlock is running; the test
    // passes by finishing without a crash.
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> block(2, 256);
            juce::MidiBuffer midi;
            for (int n = 0; !stop.load(); ++n)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        block.setSample(c, i, signals::voiceLike(c, n * 256 + i));
                p.processBlock(block, midi);
            }
        });
    for (int i = 0; i < 50; ++i)
    {
        auto editor = std::make_unique<QuillonVoiceEditor>(p);
        editor->timerCallback();
        paint::snapshot(*editor, editor->getWidth(), editor->getHeight());
    }
    // stop must be set before join, or the audio loop would never end and join would wait forever.
    stop = true;
    audio.join();
}

TEST(Editor, WindowPictures)
{
    for (bool speech : {false, true})
    {
        EditorFixture f;
        auto& e = *f.editor;
        if (speech)
        {
            for (const char* id : {"echo", "noise", "clarity", "deess", "punch"})
                f.fixture.set(id, 50.0f);
            f.fixture.set("leveler", 1.0f);
            // Sixty blocks of 1600 samples are 2 seconds of speech at 48 kHz, with one display
            // tick after each block.
            for (int block = 0; block < 60; ++block)
            {
                f.fixture.run(2, 1600, 1600,
                              [block](int c, int i)
                              { return signals::voiceLike(c, block * 1600 + i, 48000.0); });
                e.timerCallback();
            }
        }
        else
        {
            e.timerCallback();
        }
        const auto image = paint::snapshot(e, e.getWidth(), e.getHeight());
        paint::save(image, speech ? "window-speech" : "window-silent");

        // The probes sit inside the layout's bands: y = 20 is in the header, y = 47 is the
        // header's last row, y = 474 is the controls' first row and y = 602 is the footer's top.
        EXPECT_EQ(image.getPixelAt(500, 20), theme::panel) << "header band";
        EXPECT_EQ(image.getPixelAt(560, 476), theme::panel) << "controls band";
        EXPECT_NE(image.getPixelAt(560, 47), theme::panel) << "separator under the header";
        EXPECT_NE(image.getPixelAt(560, 474), theme::panel) << "separator above the controls";
        EXPECT_NE(image.getPixelAt(500, 602), theme::bg) << "footer line";
        bool versionText = false;
        for (int x = 14; x < 120; ++x)
            for (int y = 604; y < 618; ++y)
                versionText = versionText || image.getPixelAt(x, y) != theme::bg;
        EXPECT_TRUE(versionText);
        EXPECT_TRUE(paint::isReddish(image.getPixelAt(30, 24), 20) ||
                    paint::isBright(image.getPixelAt(30, 24)))
            << "logo core";
    }
}
