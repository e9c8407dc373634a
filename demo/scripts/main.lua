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
    if %name == "harbour" and visits[%name] == 1 then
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

-- Frames at which the demo asks for the other level.
route = { [30] = "reef", [60] = "harbour" }

-- The harbour's boat, rocks and a school of fish, made once, when the level is first entered.
fish = {}

function populate_harbour()
  boat = InsertObject("boat", 0, 0, 0)
  InsertObject("rock", 260, -10, 170, 0, 0.7, 0, 1.5, 1.2, 1.5)
  InsertObject("rock", -320, -10, -140, 0, 2.1, 0, 1.8, 1.4, 1.8)
  for i = 1, 6 do
    local f = InsertObject("fish", 0, 0, 0, 0, 0, 0, 2.5, 2.5, 2.5)
    if f and f ~= 0 then
      LoadWAFShaders(f, "fish.waf")
      SetAnimation(f, "swim")
      tinsert(fish, f)
    end
  end
  print(format("Demo: harbour has %d fish", getn(fish)))
end

-- The fish circle the boat, each at its own depth and pace.
function swim(t)
  for i = 1, getn(fish) do
    local a = t * (25 + i * 4) + i * 60           -- degrees
    local r = 170 + 25 * i
    SetPosition(fish[i], r * cos(a), 30 + 12 * sin(t * 40 + i * 50), r * sin(a))
    SetEulerRotation(fish[i], 0, -a * PI / 180, 0)
    SetFrame(fish[i], mod(t * 14 + i * 3, GetNumberOfFrames(fish[i])))
  end
end

-- A ring of glowing buoys on the water, and the camera circling above them.
buoys = {}
for i = 0, 11 do
  local a = i * 30
  tinsert(buoys, { x = 400 * cos(a), y = 20 + 10 * mod(i, 3), z = 400 * sin(a) })
end

-- The boat sails with the arrow keys (or W, A, S, D): up and down change its speed, left and
-- right turn it. The camera follows behind it, swinging slowly from side to side.
ship = { x = 0, z = 0, heading = 0, speed = 0 }

function sail(dt)
  if ComboDown("U") == 1 then ship.speed = min(ship.speed + 120 * dt, 240) end
  if ComboDown("D") == 1 then ship.speed = max(ship.speed - 120 * dt, -60) end
  if ComboDown("L") == 1 then ship.heading = ship.heading - 60 * dt end
  if ComboDown("R") == 1 then ship.heading = ship.heading + 60 * dt end
  ship.x = ship.x + sin(ship.heading) * ship.speed * dt
  ship.z = ship.z + cos(ship.heading) * ship.speed * dt
  if boat and boat ~= 0 then
    SetPosition(boat, ship.x, 0, ship.z)
    SetEulerRotation(boat, 0, ship.heading * PI / 180, 0)
  end
end

function follow(t)
  local a = ship.heading + 180 + 35 * sin(t * 12)   -- behind the boat, degrees
  local r = 700
  LookAt(ship.x + r * sin(a), 220 + 60 * sin(t * 25), ship.z + r * cos(a), ship.x, 60, ship.z)
end

function light_buoys(t)
  for i = 1, getn(buoys) do
    local b = buoys[i]
    local pulse = 128 + 127 * sin(t * 90 + i * 30)
    AddFlare(b.x, b.y, b.z, 60, "flare", 255, 255, 255, pulse)
  end
end

-- The panel's picture: a sweep of bars that moves with the time.
function DrawPanel(w, h)
  ScrRect("", 0, 0, w, h, 1, 10, 30, 60, 255)
  local t = GetTime()
  for i = 0, 7 do
    local level = (sin(t * 120 + i * 45) + 1) / 2
    ScrRect("", 8 + i * 14, h - 8 - level * (h - 16), 10, level * (h - 16), 1, 80 + i * 20, 200, 255 - i * 20, 255)
  end
end

function hud(frames, t)
  ScrFont(0)
  -- Fonts go with the device's objects at every reset (a level switch is one): add it again.
  if ScrStringSize("x") == 0 then
    ScrAddFont("DejaVu Sans", 20, 1)
  end
  ScrRect(format("$Pelagon demo   frame %d   %.1f ms a frame", frames, GetDT() * 1000), 16, 12, 500, 30, 1,
          255, 255, 255, 255)
  ScrRect("panel", 600, 40, 180, 180, 1, 255, 255, 255, 230)
  if boat and boat ~= 0 then
    ScrRect(format("^%.0f", boat), 20, 440, 140, 140)   -- the boat turning in a corner
  end
end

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
    sail(GetDT())
    follow(t)
    swim(t)
    AddLight(0, 400, 0, 3000, 255, 240, 220)
    light_buoys(t)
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
