-- Quillon Voice in a headless Ardour 7.3; ardour-session.sh runs one mode per ardour7-lua process:
--   record  SESSION          new session with the test tracks, their test audio written in place
--   setup   SESSION VST3DIR  list the plug-ins, add them, check controls and latency, set values,
--                            save the snapshots dry (no plug-ins), off, gain and full
--   reload  SESSION          reload "off" and check that every value came back
--   fixture SESSION NAME     open the session saved by an earlier build and check its values
--   compare EXPORTS FRAMES   check the exports of dry, off, gain and full
-- A failed check ends the run with an error, so ardour7-lua exits with 1.
-- Lines starting with "summary " are collected by the script for its summary.

local LV2_URI = "https://quillonstudios.example/voice"
local LV2_MONO_URI = LV2_URI .. "-mono"
local VST3_NAME = "Quillon Voice"
local MAKER = "Quillon Studios"
local LATENCY = 1024
local RATE = 48000

-- What the plug-in manager must list, once each
local LISTED = {
	{ format = "LV2", id = LV2_URI, name = "Quillon Voice", category = "Utility Plugin", ins = 2, outs = 2 },
	{ format = "LV2", id = LV2_MONO_URI, name = "Quillon Voice (Mono)", category = "Utility Plugin", ins = 1, outs = 1 },
	{ format = "VST3", id = VST3_NAME, name = "Quillon Voice", category = "Fx|Tools", ins = 2, outs = 2 },
}

-- Every track's test audio has a time window of its own in the session, so each window of the
-- master export belongs to one plug-in. Strict I/O keeps the mono track mono.
local TRACKS = {
	{ name = "lv2_mono", channels = 1, format = "LV2", id = LV2_MONO_URI, natural = 1 },
	{ name = "lv2_stereo", channels = 2, format = "LV2", id = LV2_URI, natural = 2 },
	-- Stereo only: Ardour 7.3 hands a VST3 on a mono track 2 channels on its mono bus, and gets silence (fixed in 7.4).
	{ name = "vst3_stereo", channels = 2, format = "VST3", id = VST3_NAME, natural = 2 },
}
local RECORD_SECONDS = 2.6
local WIN_START, WIN_STEP, WIN_LEN = 0.25, 0.70, 0.45 -- seconds

-- Plain ranges as the LV2 declares them; the VST3 shows the same parameters normalised to 0..1.
local PARAMS = {
	{ id = "echo", label = "Echo Removal", lower = 0, upper = 100, normal = 0, print_fmt = "%.2f%%" },
	{ id = "noise", label = "Noise Removal", lower = 0, upper = 100, normal = 0, print_fmt = "%.2f%%" },
	{ id = "clarity", label = "Clarity", lower = 0, upper = 100, normal = 0, print_fmt = "%.2f%%" },
	{ id = "deess", label = "De-Ess", lower = 0, upper = 100, normal = 0, print_fmt = "%.2f%%" },
	{ id = "punch", label = "Punch", lower = 0, upper = 100, normal = 0, print_fmt = "%.2f%%" },
	{ id = "leveler", label = "Leveler", lower = 0, upper = 1, normal = 0, toggled = true },
	{ id = "out", label = "Output", lower = -24, upper = 24, normal = 0, print_fmt = "%.3f dB" },
	{ id = "power", label = "Power", lower = 0, upper = 1, normal = 1, toggled = true },
}
local DESCRIPTOR_FIELDS = { "label", "lower", "upper", "normal", "toggled", "print_fmt" }

local function with(base, changes)
	local t = {}
	for k, v in pairs(base) do t[k] = v end
	for k, v in pairs(changes) do t[k] = v end
	return t
end
local FULL = { echo = 20, noise = 30, clarity = 40, deess = 50, punch = 60, leveler = 1, out = -3, power = 1 }
local SNAPSHOTS = { -- saved by "setup" in this order, after "dry"
	{ name = "off", values = with(FULL, { power = 0 }) }, -- no value at its default
	{ name = "gain", values = { echo = 0, noise = 0, clarity = 0, deess = 0, punch = 0, leveler = 0, out = 6, power = 1 } },
	{ name = "full", values = FULL },
}
local GAIN_DB, GAIN_TOL_DB = 6.02, 0.5

-- What the session in fixtures/ardour-session-0.1.0 holds (see its README)
local FIXTURE_VALUES = { echo = 35, noise = 40, clarity = 45, deess = 30, punch = 25, leveler = 1, out = -4.5 }
local FIXTURE = {
	{ name = "voice_lv2", format = "LV2", id = LV2_URI, values = with(FIXTURE_VALUES, { power = 0 }) },
	{ name = "voice_vst3", format = "VST3", id = VST3_NAME, values = with(FIXTURE_VALUES, { power = 1 }) },
}

local NOGROUP = PBD.GroupControlDisposition.NoGroup

local failures, passed = {}, 0
local function check(ok, msg)
	if ok then
		passed = passed + 1
	else
		print("  FAIL " .. msg)
		failures[#failures + 1] = msg
	end
	return ok
end
local function finish() -- end of a group of checks: stop here if any failed
	if #failures > 0 then
		error(string.format("%d check(s) failed, first: %s", #failures, failures[1]), 0)
	end
	print(string.format("  %d checks passed", passed))
	passed = 0
end

local function fmt(v) return string.format("%.6g", v) end
local function normalised(def, v) return (v - def.lower) / (def.upper - def.lower) end

local function read_file(path)
	local f = assert(io.open(path, "rb"), "cannot open " .. path)
	local s = f:read("a")
	f:close()
	return s
end

-------------------------------------------------------------------------------
-- 32-bit float WAV

local function wav_read(path)
	local b = read_file(path)
	assert(b:sub(1, 4) == "RIFF" and b:sub(9, 12) == "WAVE", path .. ": not a RIFF/WAVE file")
	local w, pos = { path = path }, 13
	while pos + 8 <= #b do
		local id, size = b:sub(pos, pos + 3), string.unpack("<I4", b, pos + 4)
		if id == "fmt " then
			w.tag, w.channels, w.rate = string.unpack("<I2I2I4", b, pos + 8)
			w.bits = string.unpack("<I2", b, pos + 22)
		elseif id == "data" then
			w.data_offset, w.data_size = pos + 8, size
		end
		pos = pos + 8 + size + (size % 2)
	end
	assert(w.tag == 3 and w.bits == 32 and w.data_offset, path .. ": not a 32-bit float WAV")
	assert(w.data_offset + w.data_size - 1 <= #b, path .. ": data chunk truncated")
	w.frames = w.data_size // (4 * w.channels)
	w.bytes = b
	return w
end

local function sample(w, n, c) return string.unpack("<f", w.bytes, w.data_offset + 4 * (n * w.channels + c)) end

-- Sum of the channels over frames [first, last] (0-based), as a 1-based table
local function wav_mono(w, first, last)
	local t = {}
	for n = first, last do
		local s = 0.0
		for c = 0, w.channels - 1 do s = s + sample(w, n, c) end
		t[#t + 1] = s
	end
	return t
end

-------------------------------------------------------------------------------
-- Test audio: a voice-like harmonic tone with a syllable envelope and a little noise;
-- the second channel has another pitch.

local function window_of(i) -- frames [first, last] of track i's window
	local first = math.floor((WIN_START + WIN_STEP * (i - 1)) * RATE)
	return first, first + math.floor(WIN_LEN * RATE) - 1
end

local function test_signal(track_index, channel)
	local f0 = (TRACKS[track_index].channels == 1 and 140 or 190) * (channel == 2 and 1.26 or 1.0)
	local phase, seed = 0.0, 12345 + 97 * track_index + channel
	return function(t) -- seconds since the window's start, once per sample in order
		phase = phase + 2 * math.pi * f0 * (1 + 0.01 * math.sin(2 * math.pi * 5 * t)) / RATE
		local v = 0.0
		for k = 1, 12 do v = v + math.sin(k * phase + 0.3 * k) / k end
		local syllable = 0.55 - 0.45 * math.cos(2 * math.pi * 4 * t)
		local fade = math.min(1, t / 0.01, (WIN_LEN - t) / 0.01)
		seed = (seed * 1103515245 + 12345) % 2147483648
		return 0.12 * v * syllable * fade + 0.002 * (seed / 1073741824 - 1)
	end
end

-- Replaces the samples of a recorded (silent) mono source file in place
local function write_test_audio(path, track_index, channel)
	local w = wav_read(path)
	assert(w.channels == 1, path .. ": not a mono capture file")
	local first, last = window_of(track_index)
	assert(last < w.frames, string.format("%s: capture too short (%d frames)", path, w.frames))
	local gen, out = test_signal(track_index, channel), {}
	for n = 0, w.frames - 1 do
		out[#out + 1] = string.pack("<f", (n >= first and n <= last) and gen((n - first) / RATE) or 0.0)
	end
	local f = assert(io.open(path, "r+b"))
	f:seek("set", w.data_offset - 1)
	f:write(table.concat(out))
	f:close()
end

-------------------------------------------------------------------------------
-- Session helpers

local function save(name)
	-- (snapshot, pending, switch_to_snapshot, template_only, for_archive, only_used_assets)
	assert(Session:save_state(name, false, false, false, false, false) == 0, "cannot save snapshot " .. name)
end

-- The plug-in insert of a track, checked to be the expected plug-in
local function insert_of(t)
	local r = Session:route_by_name(t.name)
	assert(not r:isnil(), "no track " .. t.name)
	local p = r:nth_plugin(0)
	assert(not p:isnil(), "no plug-in on " .. t.name)
	local pi = p:to_insert()
	local plug = pi:plugin(0)
	local id = t.format == "LV2" and plug:unique_id() or plug:name()
	assert(id == t.id, string.format("%s holds %q, not %q", t.name, id, t.id))
	return pi, r
end

-- The controls of the plug-in's parameters by id (LV2: control ports, VST3: parameters, both by
-- label), and all its controls in Ardour's order
local function controls_of(pi)
	local a, byid, all = pi:to_automatable(), {}, {}
	for p in a:all_automatable_params():iter() do
		local ac = a:automation_control(p, false)
		all[#all + 1] = ac
		for _, def in ipairs(PARAMS) do
			if ac:desc().label == def.label then byid[def.id] = ac end
		end
	end
	return byid, all
end

local function check_latency(t, pi, r, when)
	check(pi:signal_latency() == LATENCY and r:signal_latency() == LATENCY,
		string.format("%s%s: latency is %d (plug-in %d, track %d)", t.name, when or "", LATENCY, pi:signal_latency(), r:signal_latency()))
end

-- The descriptor Ardour made of each parameter: the LV2 in plain units with its switches and
-- units, the VST3 normalised with its switches
local function check_descriptors(t, byid)
	for _, def in ipairs(PARAMS) do
		local ac = byid[def.id]
		if check(ac ~= nil, t.name .. ": has a control for " .. def.id) then
			local d, want = ac:desc(), { label = def.label, toggled = def.toggled or false }
			if t.format == "LV2" then
				want.lower, want.upper, want.normal, want.print_fmt = def.lower, def.upper, def.normal, def.print_fmt or ""
			else
				want.lower, want.upper, want.normal = 0, 1, normalised(def, def.normal)
			end
			for _, field in ipairs(DESCRIPTOR_FIELDS) do
				if want[field] ~= nil then
					check(d[field] == want[field], string.format("%s: %s has %s %q (Ardour shows %q)",
						t.name, def.id, field, tostring(want[field]), tostring(d[field])))
				end
			end
		end
	end
end

-- The factory presets that Ardour finds for the LV2, by label, and the values one of them sets
local PRESET_LABELS = { "Call Rescue", "Echoey Room", "Gentle Touch", "Init", "Max Cleanup", "Podcast Standard",
	"Radio Punch", "Warm Voice" }
local PODCAST_STANDARD = { echo = 35, noise = 40, clarity = 45, deess = 30, punch = 40, leveler = 1, out = 0, power = 1 }

local function check_presets(t, pi)
	if t.format ~= "LV2" then return end
	local plug = pi:plugin(0)
	for _, label in ipairs(PRESET_LABELS) do
		check(plug:preset_by_label(label) ~= nil, t.name .. ": Ardour lists the preset " .. label)
	end
	local preset = plug:preset_by_label("Podcast Standard")
	if check(preset ~= nil, t.name .. ": has the preset Podcast Standard") then
		plug:load_preset(preset)
		local byid = controls_of(pi)
		for _, def in ipairs(PARAMS) do
			local v = byid[def.id] and byid[def.id]:get_value()
			check(v ~= nil and math.abs(v - PODCAST_STANDARD[def.id]) < 1e-3,
				string.format("%s: Podcast Standard sets %s to %s (Ardour shows %s)", t.name, def.id,
					fmt(PODCAST_STANDARD[def.id]), v and fmt(v) or "nothing"))
		end
	end
end

local function set_values(t, values)
	local byid = controls_of(insert_of(t))
	for _, def in ipairs(PARAMS) do
		local v = values[def.id]
		byid[def.id]:set_value(t.format == "VST3" and normalised(def, v) or v, NOGROUP)
	end
end

-- Decodes the LV2 state of the plug-in: state.ttl holds one StateString, the framework's
-- base-64 ("<size>.<chars>") of a binary ValueTree with PARAM {id, value} children.
local function lv2_state_values(path)
	local size, enc = read_file(path):match('StateString>%s*"(%d+)%.([^"]*)"')
	assert(size, path .. ": no StateString")
	local chars = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
	local bytes, bit = {}, 0
	for i = 1, tonumber(size) do bytes[i] = 0 end
	for i = 1, #enc do
		local v = chars:find(enc:sub(i, i), 1, true) - 1
		for b = 0, 5 do
			local byte = (bit + b) // 8 + 1
			if v & (1 << b) ~= 0 and byte <= #bytes then
				bytes[byte] = bytes[byte] | (1 << ((bit + b) % 8))
			end
		end
		bit = bit + 6
	end
	local parts = {}
	for i = 1, #bytes do parts[i] = string.char(bytes[i]) end
	local values = {}
	-- id: a string var (type 5); value: a double var (type 4)
	for id, dbl in table.concat(parts):gmatch("id\0\1.\5([^\0]*)\0value\0\1\9\4(........)") do
		values[id] = string.unpack("<d", dbl)
	end
	return values
end

-- The LV2 state that a saved snapshot holds for a track
local function saved_lv2_state(sessdir, snapshot, t)
	local xml = read_file(sessdir .. "/" .. snapshot .. ".ardour")
	local route = xml:match('<Route [^>]-name="' .. t.name .. '".-</Route>')
	assert(route, snapshot .. ".ardour has no track " .. t.name)
	local id, dir = route:match('<Processor id="(%d+)"[^>]-type="lv2".-state%-dir="([^"]+)"')
	assert(id, snapshot .. ".ardour: " .. t.name .. " has no LV2 insert with a saved state")
	return lv2_state_values(sessdir .. "/plugins/" .. id .. "/" .. dir .. "/state.ttl")
end

local function describe(values)
	local s = {}
	for _, def in ipairs(PARAMS) do s[#s + 1] = def.id .. " " .. (values[def.id] and fmt(values[def.id]) or "-") end
	return table.concat(s, ", ")
end

-- After loading a session: every track's values must be the expected ones. The VST3's are read
-- from its controls; the LV2's controls are ports, which the plug-in cannot write, so a restored
-- state that they do not agree with (a session saved before they were ports) is not shown on
-- them: the session is saved again as RESAVE and the state that the LV2 plug-in wrote is read.
local function check_restored(sessdir, resave, expected, label)
	sleep(0.3) -- let the engine run the plug-ins once
	save(resave)
	for _, e in ipairs(expected) do
		local t, got = e.track, {}
		local pi, r = insert_of(t)
		check_latency(t, pi, r, " after loading")
		if t.format == "VST3" then
			local byid = controls_of(pi)
			for _, def in ipairs(PARAMS) do
				local ac = byid[def.id]
				if ac then got[def.id] = def.lower + ac:get_value() * (def.upper - def.lower) end
			end
		else
			got = saved_lv2_state(sessdir, resave, t)
		end
		for _, def in ipairs(PARAMS) do
			local want, v = e.values[def.id], got[def.id]
			check(v ~= nil and math.abs(v - want) < 1e-3,
				string.format("%s: %s comes back as %s (saved %s)", t.name, def.id, v and fmt(v) or "nothing", fmt(want)))
		end
		print(string.format("summary %s %s (%s): %s", label, t.name, t.format, describe(got)))
	end
	finish()
end

-------------------------------------------------------------------------------
-- Modes

local function mode_record(sessdir)
	assert(create_session(sessdir, "quillon", RATE), "cannot create a session in " .. sessdir)
	local tracks = {}
	for _, t in ipairs(TRACKS) do
		-- (inputs, outputs, group, count, name, order, mode, auto-connect, trigger visibility)
		local tl = Session:new_audio_track(t.channels, 2, nil, 1, t.name, ARDOUR.PresentationInfo.max_order,
			ARDOUR.TrackMode.Normal, true, false)
		assert(tl:size() == 1, "cannot add track " .. t.name)
		local tr = tl:front()
		tr:set_strict_io(true)
		tr:rec_enable_control():set_value(1, NOGROUP)
		tracks[#tracks + 1] = tr
	end
	-- Lua cannot import audio here: record silence, then write the test audio into its files.
	Session:maybe_enable_record(false)
	Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
	sleep(RECORD_SECONDS)
	Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
	sleep(0.5)
	Session:disable_record(false, false)
	assert(not Session:transport_rolling(), "the transport does not stop")

	local files, recorded, frames = {}, {}, math.huge
	for i, tr in ipairs(tracks) do
		tr:rec_enable_control():set_value(0, NOGROUP)
		local regions = {}
		for r in tr:playlist():region_list():iter() do regions[#regions + 1] = r end
		assert(#regions == 1, TRACKS[i].name .. ": recorded " .. #regions .. " regions, not 1")
		local r = regions[1]
		assert(r:position():samples() == 0, TRACKS[i].name .. ": the recorded region does not start at 0")
		recorded[i] = r
		frames = math.min(frames, r:length():samples())
		for c = 0, r:to_audioregion():n_channels() - 1 do
			files[#files + 1] = { path = r:source(c):to_filesource():path(), track = i, channel = c + 1 }
		end
	end
	-- On a busy machine Ardour now and then ends one track's capture a cycle apart from the others':
	-- every region is cut to the shortest, which must still hold the last window and its latency.
	local _, last = window_of(#TRACKS)
	assert(frames > last + 2 * LATENCY, string.format("the capture is too short (%d frames)", frames))
	for i, r in ipairs(recorded) do
		if r:length():samples() ~= frames then
			print(string.format("%s: recorded %d frames, cut to %d", TRACKS[i].name, r:length():samples(), frames))
			r:trim_end(Temporal.timepos_t(frames))
		end
	end
	local range = Session:locations():session_range_location()
	assert(range and range:start():samples() == 0, "the session range does not start at 0")
	range:set_end(Temporal.timepos_t(frames), false)
	assert(range:_end():samples() == frames, "the session range is not the recorded range")
	save("")
	close_session()
	for _, f in ipairs(files) do write_test_audio(f.path, f.track, f.channel) end
	print("FRAMES " .. frames)
end

local function mode_setup(sessdir, vst3dir)
	assert(load_session(sessdir, "quillon"), "cannot load " .. sessdir)
	save("dry")

	for _, want in ipairs(LISTED) do want.seen = 0 end
	for p in ARDOUR.LuaAPI.list_plugins():iter() do
		local format = ARDOUR.PluginType.name(p.type, false)
		for _, want in ipairs(LISTED) do
			if format == want.format and (format == "LV2" and p.unique_id == want.id or format == "VST3" and p.name == want.name) then
				want.seen = want.seen + 1
				local what = string.format("%s %q by %q, category %q, %d in / %d out",
					format, p.name, p.creator, p.category, p.n_inputs:n_audio(), p.n_outputs:n_audio())
				print("summary listed " .. what .. (format == "LV2" and " (" .. p.unique_id .. ")" or ""))
				check(p.name == want.name and p.creator == MAKER and p.category == want.category
					and p.n_inputs:n_audio() == want.ins and p.n_outputs:n_audio() == want.outs,
					string.format("listed as %s %q by %q, category %q, %d in / %d out, not %s", format, want.name, MAKER,
						want.category, want.ins, want.outs, what))
				if format == "VST3" then
					check(p.path:sub(1, #vst3dir + 1) == vst3dir .. "/", "the VST3 comes from " .. vst3dir .. ", not " .. p.path)
				end
			end
		end
	end
	for _, want in ipairs(LISTED) do
		check(want.seen == 1, string.format("%s %s listed once, not %d times", want.format, want.id, want.seen))
	end
	finish()

	for _, t in ipairs(TRACKS) do
		local proc = ARDOUR.LuaAPI.new_plugin(Session, t.id, ARDOUR.PluginType[t.format], "")
		assert(not proc:isnil(), "cannot make an instance of " .. t.format .. " " .. t.id)
		assert(Session:route_by_name(t.name):add_processor_by_index(proc, 0, nil, true) == 0, "cannot add the plug-in to " .. t.name)
	end
	sleep(0.3) -- let the engine run the new inserts

	for _, t in ipairs(TRACKS) do
		local pi, r = insert_of(t)
		local io = { pi:input_streams():n_audio(), pi:output_streams():n_audio(),
			pi:natural_input_streams():n_audio(), pi:natural_output_streams():n_audio() }
		print(string.format("  %s: %s, I/O %d/%d (natural %d/%d), latency %d", t.name, t.format, io[1], io[2], io[3], io[4], pi:signal_latency()))
		check(io[1] == t.channels and io[2] == t.channels and io[3] == t.natural and io[4] == t.natural,
			string.format("%s: insert I/O %d/%d with natural I/O %d/%d", t.name, t.channels, t.channels, t.natural, t.natural))
		check_latency(t, pi, r)
		local byid, all = controls_of(pi)
		for _, ac in ipairs(all) do
			local d = ac:desc()
			print(string.format("    %-14s %s..%s normal %s%s%s", d.label, fmt(d.lower), fmt(d.upper), fmt(d.normal),
				d.toggled and ", switch" or "", d.print_fmt ~= "" and ", format " .. d.print_fmt or ""))
		end
		check_descriptors(t, byid)
		check_presets(t, pi)
	end
	finish()

	for _, snap in ipairs(SNAPSHOTS) do
		for _, t in ipairs(TRACKS) do set_values(t, snap.values) end
		sleep(0.3) -- LV2 property changes reach the plug-in in its next run
		for _, t in ipairs(TRACKS) do
			local pi, r = insert_of(t)
			check_latency(t, pi, r, " in " .. snap.name)
		end
		save(snap.name)
	end
	finish()
end

local function mode_reload(sessdir)
	local snap = SNAPSHOTS[1]
	assert(load_session(sessdir, snap.name), "cannot load snapshot " .. snap.name)
	local expected = {}
	for _, t in ipairs(TRACKS) do expected[#expected + 1] = { track = t, values = snap.values } end
	check_restored(sessdir, "resaved", expected, "reloaded")
end

local function mode_fixture(sessdir, name)
	assert(load_session(sessdir, name), "cannot load the saved session " .. sessdir)
	local expected = {}
	for _, f in ipairs(FIXTURE) do expected[#expected + 1] = { track = f, values = f.values } end
	check_restored(sessdir, "resaved", expected, "fixture")
end

local function mode_compare(dir, frames)
	local w = {}
	for _, name in ipairs({ "dry", "off", "gain", "full" }) do
		w[name] = wav_read(dir .. "/" .. name .. ".wav")
		check(w[name].channels == 2 and w[name].rate == RATE and w[name].frames == frames,
			string.format("%s.wav has %d channels, %d Hz, %d frames (not 2, %d, %d)", name, w[name].channels, w[name].rate,
				w[name].frames, RATE, frames))
	end
	finish()

	-- Power off against no plug-in at all, bit for bit; where they differ, say in whose window.
	local function data(x) return x.bytes:sub(x.data_offset, x.data_offset + x.data_size - 1) end
	if check(data(w.off) == data(w.dry), "with power off the export is bit-identical to the one without plug-ins") then
		print(string.format("summary export off: bit-identical to no plug-in (%d frames)", frames))
	else
		for i, t in ipairs(TRACKS) do
			local first, last = window_of(i)
			local worst = 0
			for n = first, math.min(last + 2 * LATENCY, frames - 1) do
				for c = 0, 1 do worst = math.max(worst, math.abs(sample(w.off, n, c) - sample(w.dry, n, c))) end
			end
			print(string.format("  %s: max |off - dry| %g", t.name, worst))
		end
	end

	-- Output +6 dB and nothing else: the track's audio must come out in place, 6 dB louder.
	local lags = {}
	for l = -48, 48 do lags[#lags + 1] = l end
	for _, l in ipairs({ 128, 256, 512, 1024, 1536, 2048 }) do
		lags[#lags + 1] = l
		lags[#lags + 1] = -l
	end
	local function energy(t, a, b) local e = 0.0 for n = a, b do e = e + t[n] * t[n] end return e end
	for i, t in ipairs(TRACKS) do
		local first, last = window_of(i)
		local x = wav_mono(w.dry, first, last)
		local y = wav_mono(w.gain, first - 2048, last + 2048) -- y[n + 2048] pairs with x[n]
		local ex, best, best_lag = energy(x, 1, #x), -2, nil
		for _, lag in ipairs(lags) do
			local s, ey = 0.0, 0.0
			for n = 1, #x do
				local v = y[n + 2048 + lag]
				s = s + x[n] * v
				ey = ey + v * v
			end
			local c = s / math.sqrt(ex * ey + 1e-30)
			if c > best then best, best_lag = c, lag end
		end
		local db = 10 * math.log(energy(y, 2049, 2048 + #x) / ex, 10)
		print(string.format("summary export gain %s: lag %d (correlation %.4f), %+.2f dB", t.name, best_lag, best, db))
		check(best_lag == 0, t.name .. ": the output is aligned with the input (lag 0, not " .. best_lag .. ")")
		check(math.abs(db - GAIN_DB) <= GAIN_TOL_DB, string.format("%s: Output +6 dB gives %+.2f dB", t.name, db))
	end

	-- Every parameter on: processed, finite and still audible.
	local finite = true
	for n = 0, frames - 1 do
		for c = 0, 1 do
			local v = sample(w.full, n, c)
			if v ~= v or v == math.huge or v == -math.huge then finite = false end
		end
	end
	check(finite, "full: the output is finite")
	for i, t in ipairs(TRACKS) do
		local first, last = window_of(i)
		local y, x = wav_mono(w.full, first, last), wav_mono(w.dry, first, last)
		local diff = 0
		for n = 1, #y do diff = math.max(diff, math.abs(y[n] - x[n])) end
		local db = 10 * math.log(energy(y, 1, #y) / #y + 1e-30, 10)
		print(string.format("summary export full %s: %.1f dBFS, max |full - dry| %.3f", t.name, db, diff))
		check(diff > 1e-3, t.name .. ": every parameter on changes the audio")
		check(db > -60, t.name .. ": every parameter on leaves audible output")
	end
	finish()
end

-------------------------------------------------------------------------------

local mode = arg[1]
if mode == "record" and arg[2] then
	mode_record(arg[2])
elseif mode == "setup" and arg[3] then
	mode_setup(arg[2], arg[3])
elseif mode == "reload" and arg[2] then
	mode_reload(arg[2])
elseif mode == "fixture" and arg[3] then
	mode_fixture(arg[2], arg[3])
elseif mode == "compare" and arg[3] then
	mode_compare(arg[2], tonumber(arg[3]))
else
	error("usage: ardour7-lua ardour-session.lua record|setup|reload|fixture|compare ARGS...", 0)
end
