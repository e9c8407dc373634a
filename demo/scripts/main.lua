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

-- Frames at which the demo asks for the other level.
route = { [30] = "reef", [60] = "harbour" }

function main()
  for name, c in palette do
    print(format("Demo: colour %s = %d %d %d", name, c.r, c.g, c.b))
  end
  console("load empty level harbour")
  console("set level harbour")
  local t = 0
  local frames = 0
  while SystemUpdate() == 0 do
    t = t + GetDT()
    SetBGColor(colour_at(t))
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
