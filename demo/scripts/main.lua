-- Pelagon demo: the sea's colour drifts from dawn to deep water while the engine runs.
-- Written in the Lua 4.0 style the engine's games use (upvalues, table for-loops, 4.0 names).

palette = {
  dawn    = { r = 40,  g = 90,  b = 150 },
  shallow = { r = 20,  g = 120, b = 140 },
  deep    = { r = 5,   g = 30,  b = 70 },
}
order = { "dawn", "shallow", "deep" }

function blend(a, b, f)
  return a + (b - a) * f
end

function colour_at(t)
  local n = getn(order)
  local span = 6
  local i = mod(floor(t / span), n) + 1
  local j = mod(i, n) + 1
  local f = (t - floor(t / span) * span) / span
  f = (1 - cos(f * 180)) / 2          -- degrees, as 4.0's cos takes them
  local a, b = palette[order[i]], palette[order[j]]
  local mix = function (key) return blend(%a[key], %b[key], %f) end
  return mix("r"), mix("g"), mix("b")
end

-- Two empty levels, harbour (loaded here) and reef (loaded by autoexec.cfg), visited in turn.
-- Each level's hooks are named after it: _<level>_InitialUpdate and _<level>_SwitchLevel.
visits = { harbour = 0, reef = 0 }

function level_hooks(name)
  setglobal("_" .. name .. "_InitialUpdate", function ()
    visits[%name] = visits[%name] + 1
    print(format("Demo: %s initialised, visit %d", %name, visits[%name]))
    -- A harbour without its boat is a new one (the first, or one made again after "kill level").
    if %name == "harbour" and not alive(boat) then
      populate_harbour()
    end
  end)
  setglobal("_" .. name .. "_SwitchLevel", function (entering)
    if entering == 1 then
      print(format("Demo: entered %s", %name))
    else
      print(format("Demo: left %s", %name))
    end
  end)
end
level_hooks("harbour")
level_hooks("reef")

-- The round trip to the reef and back, made at the start: each switch leaves a few frames
-- undrawn, and these are the engine's first frames anyway, before anything is shown.
route = { [1] = "reef", [2] = "harbour" }

-- The demo's features, one script each. A script calls feature{ ... } with any of:
--   name            its name, for the log
--   init()          run when the harbour is first entered
--   update(t, dt)   run every frame, with the time and the frame's step in seconds
--   hud()           run every frame to gather its text: status(text, r, g, b) adds a status line,
--                   detail(text, r, g, b) one shown only with the key list (F1), talk(text, r, g, b)
--                   a line of the dialogue box
--   draw()          run every frame once the places are laid out (scripts\layout.lua), to draw
--                   into its own place
--   keys            a line of key help shown on the screen
--   key(vk)         run at every key press, with its virtual-key code (the engine's combos cover
--                   only a dozen keys; this reaches any key)
features = {}

function feature(f)
  tinsert(features, f)
end

-- Each feature runs on its own: an error in one is logged once (the first of each of its
-- methods) and the others, and its own next frames, go on.
feature_errors = {}

-- The error handler sees every error reported while the feature runs, also those of a console
-- line it ran that was no Lua; the last one is the feature's own when the feature fails.
function feature_message(message)
  feature_last = message
end

function feature_ran(f, a, b)
  f(a, b)
  return 1
end

function feature_failed(f, method)
  local key = f.name .. " " .. method
  if feature_errors[key] then return end
  feature_errors[key] = 1
  print(format("Demo: %s failed in %s: %s", f.name, method, tostring(feature_last)))
end

function each_feature(method, a, b)
  for i = 1, getn(features) do
    local f = features[i][method]
    if f then
      feature_last = nil
      if not call(feature_ran, { f, a, b }, "x", feature_message) then feature_failed(features[i], method) end
    end
  end
end

-- Whether a kept handle still names an object (a level killed from the console takes its
-- objects with it).
function alive(object)
  return object and object ~= 0 and SameObjects(object, object) == 1
end

-- The engine calls OnKeyDn at every key press while the console is closed.
-- F1 hides the key lines and shows them again; they hide by themselves after KEYS_SECONDS.
show_keys = 1
keys_touched = 0

function OnKeyDn(vk)
  if vk == 112 then
    show_keys = 1 - show_keys
    keys_touched = 1
    return
  end
  each_feature("key", vk)
end

function populate_harbour()
  each_feature("init")
end

-- The status lines and the dialogue's lines of this frame.
status_lines = {}
detail_lines = {}
talk_lines = {}

function status(text, r, g, b)
  tinsert(status_lines, { text = text, r = r or 255, g = g or 255, b = b or 255 })
end

function detail(text, r, g, b)
  tinsert(detail_lines, { text = text, r = r or 255, g = g or 255, b = b or 255 })
end

function talk(text, r, g, b)
  tinsert(talk_lines, { text = text, r = r or 255, g = g or 255, b = b or 255 })
end

function key_lines()
  local lines = {}
  if show_keys == 1 then
    for i = 1, getn(features) do
      if features[i].keys then tinsert(lines, features[i].keys) end
    end
  end
  return lines
end

-- Lines of one place, each on a row of its own.
function draw_lines(place, lines)
  if not layout_backing(place) then return end
  for i = 1, getn(lines) do
    local l = lines[i]
    layout_text(place, i - 1, l.text, l.r, l.g, l.b)
  end
end

function hud(frames, t)
  layout_font()
  if keys_touched == 0 and t > KEYS_SECONDS then show_keys = 0 end
  status_lines, detail_lines, talk_lines = {}, {}, {}
  each_feature("hud")
  local lines, live = {}, current_notes()
  for i = 1, getn(live) do tinsert(lines, { text = live[i].text, r = 160, g = 255, b = 180 }) end
  for i = 1, getn(status_lines) do tinsert(lines, status_lines[i]) end
  if show_keys == 1 then
    for i = 1, getn(detail_lines) do tinsert(lines, detail_lines[i]) end
  end
  -- The frame time changes twice a second: a figure changing every frame smears under the blur.
  if t >= (title_at or 0) then
    title_at = t + 0.5
    title = format("Pelagon demo   %.1f ms a frame   F1: keys", GetDT() * 1000)
  end
  local keys = key_lines()
  local talk = layout_wrap_lines(talk_lines, layout_dialogue_width())
  layout_make(title, keys, talk, lines)
  layout_backing("title")
  layout_text("title", 0, title)
  if layout_backing("keys") then
    for i = 1, getn(keys) do layout_text("keys", i - 1, keys[i], 255, 255, 200) end
  end
  draw_lines("dialogue", talk)
  draw_lines("status", lines)
  each_feature("draw")
end

dofile("scripts\\layout.lua")
dofile("scripts\\boat.lua")
dofile("scripts\\fish.lua")
dofile("scripts\\buoys.lua")
dofile("scripts\\panel.lua")
dofile("scripts\\skipper.lua")
dofile("scripts\\water.lua")
dofile("scripts\\sound.lua")
dofile("scripts\\sky.lua")
dofile("scripts\\physics.lua")
dofile("scripts\\seabed.lua")
dofile("scripts\\effects.lua")
dofile("scripts\\screen.lua")
dofile("scripts\\camera.lua")
dofile("scripts\\island.lua")
dofile("scripts\\rigging.lua")

function main()
  for name, c in palette do
    print(format("Demo: colour %s = %d %d %d", name, c.r, c.g, c.b))
  end
  console("load empty level harbour")
  console("set level harbour")
  SetFOVAndClipPlanes(60, 5, 20000)
  local t = 0
  local frames = 0
  while SystemUpdate() == 0 do
    t = t + GetDT()
    SetBGColor(colour_at(t))
    each_feature("update", t, GetDT())
    hud(frames, t)
    frames = frames + 1
    if frames == 1 then
      print(format("Demo: autoexec.cfg %s", tostring(demo_autoexec)))
    end
    if route[frames] then
      console("set level " .. route[frames])
    end
  end
  print(format("Demo: %d frames in %.1f s", frames, t))
end
