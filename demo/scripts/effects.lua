-- Particles and a shoal: bubbles rise from the sea bed (B lets a burst out), spray with trailing
-- streaks flies from the boat's bow as it makes way, and a shoal of fish follows its leader around
-- the harbour (L hands the lead on). The fish move through the flock's Lua hooks: each swims its
-- step in school_FlockUpdate and turns back when it strays from the boat or nears the sea bed.
effects = { bubbles = 0, spray = 0, shoal = 0, leader = 0, fish = {}, next = 0 }

-- "Add" takes the member this function returns.
function school_take()
  return effects.next
end

-- A member's step of the frame; 1 tells the flock it is blocked, and it turns back.
function school_FlockUpdate(obj, dx, dy, dz)
  local x, y, z = GetPosition(obj)
  x, y, z = x + dx, y + dy, z + dz
  SetPosition(obj, x, y, z)
  local away = (x - ship.x) * (x - ship.x) + (z - ship.z) * (z - ship.z)
  if away > 450 * 450 or y < -380 then return 1 end
  return 0
end

-- A member wrapped around the camera comes back beside the boat instead.
function school_FlockSpawn(obj, x, y, z)
  return ship.x + 150, -160, ship.z + 150, 1
end

-- Each fish's own update: its tail beats.
function school_Update(obj)
  SetFrame(obj, mod(GetTime() * 14, GetNumberOfFrames(obj)))
end

function next_leader()
  if effects.shoal == 0 or getn(effects.fish) == 0 then return end
  effects.leader = mod(effects.leader + 1, getn(effects.fish))
  Cmd(effects.shoal, "Leader " .. effects.leader)
  notify(format("fish %d leads the shoal now", effects.leader + 1))
end

-- The shoal's own hook, once a frame: every 20 seconds another fish takes the lead.
function shoal_Update(flock)
  effects.led = (effects.led or 0) + GetDT()
  if effects.led > 20 then
    effects.led = 0
    next_leader()
  end
end

function spray_at_bow()
  if effects.spray == 0 then return end
  local ahead = 210
  Fnc(effects.spray, "pos", ship.x + sin(ship.heading) * ahead, 18, ship.z + cos(ship.heading) * ahead)
  Cmd(effects.spray, "pps " .. floor(abs(ship.speed) * 0.5))
end

feature{
  name = "effects",
  keys = "B: a burst of bubbles   L: a new shoal leader",
  key = function (vk)
    if vk == 66 and alive(effects.bubbles) then
      Fnc(effects.bubbles, "spawn", 30)
      notify("a burst of bubbles from the sea bed")
    elseif vk == 76 then
      effects.led = 0
      next_leader()
    end
  end,
  init = function ()
    effects.fish, effects.leader = {}, 0
    effects.bubbles = InsertParticleSource("fx\\bubbles.par", 40, -220, 170)
    if effects.bubbles ~= 0 then
      Fnc(effects.bubbles, "Animate", 1, "bubble", 4, 6, 1)
    end
    effects.spray = InsertParticleSource("fx\\spray.par")
    if effects.spray ~= 0 then
      Cmd(effects.spray, "autoremove 0")
      SetTraceParams(effects.spray, 1, "spraytrail", 5, 5)
    end
    effects.shoal = InsertFlock()
    SetName(effects.shoal, "shoal")
    Cmd(effects.shoal, "Speed 120")
    Cmd(effects.shoal, "FlockCentering 0.6")
    Cmd(effects.shoal, "Leader 0")
    for i = 1, 8 do
      local f = InsertObject("fish", 120 + i * 25, -140 - mod(i, 3) * 25, 80 - i * 20, 0, 0, 0, 2, 2, 2, "school")
      if f and f ~= 0 then
        LoadWAFShaders(f, "fish.waf")
        SetAnimation(f, "swim")
        effects.next = f
        Cmd(effects.shoal, "Add school_take")
        tinsert(effects.fish, f)
      end
    end
    print(format("Demo: bubbles %s, spray %s, a shoal of %d fish", tostring(effects.bubbles ~= 0),
                 tostring(effects.spray ~= 0), getn(effects.fish)))
  end,
  update = function (t, dt)
    spray_at_bow()
  end,
  hud = function ()
    detail(format("fish %d leads the shoal", effects.leader + 1), 200, 220, 255)
  end,
}
