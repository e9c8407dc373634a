-- Physics: the world of include("newton.dll"). The boat floats on the waves by buoyancy, crates
-- dropped into the sea (C) sink to the sea bed, bounce and float up, the mouse points things out
-- (intersectall; a click gives the thing a push) and a fish finds its way around the stone
-- pillar under the rock.
VK_C = 67

phys = { crates = {}, dropped = 0, names = {}, pointing = "nothing", goal = 1 }
-- The fish swims between these two points; the pillar stands between them.
phys.goals = { { x = 260, y = -150, z = -380 }, { x = 260, y = -150, z = 720 } }

-- Called by the boat's sailing: the boat goes where it is steered, the water gives its height.
function afloat(x, z, yaw)
  if not alive(boat) then return end
  local _, y = GetPosition(boat)
  SetPosition(boat, x, y, z)
  SetEulerRotation(boat, 0, yaw, 0)
  transform(phys.world, boat)
end

function drop_crate()
  phys.dropped = phys.dropped + 1
  local n = phys.dropped
  local a = ship.heading + 60 + mod(n * 47, 120)      -- degrees, somewhere beside the bow
  local r = 180 + mod(n * 31, 90)
  local crate = InsertObject("crate", ship.x + r * sin(a), 40, ship.z + r * cos(a), 0, n * 0.7, 0)
  if not crate or crate == 0 then return end
  newbox(phys.world, crate, 1)
  buoyancy(phys.world, crate, 1, 1.15, 0.3, 0.5)
  nosink(phys.world, crate, 0)
  impulse(phys.world, crate, 0, -12, 0)               -- thrown down: it reaches the sand
  tinsert(phys.crates, crate)
  phys.names[crate] = format("crate %d", n)
  -- Twelve at most: the oldest goes.
  if getn(phys.crates) > 12 then
    local old = tremove(phys.crates, 1)
    deleteobj(phys.world, old)
    Destroy(old)
  end
end

-- What the mouse points at: a ray from the eye through the cursor into the world.
function point(t)
  local mx, my = GetMousePos()
  -- With no cursor over the window (a headless run), the middle of the screen.
  if mx < 0 or my < 0 then mx, my = nil, nil end
  local ax, ay, az, bx, by, bz = ScrVector(mx, my)
  if not bx then return end
  local hit, x, y, z, obj, body, face = intersectall(phys.world, ax, ay, az, bx, by, bz)
  phys.at_object = 0
  if hit ~= 1 then
    phys.pointing = "nothing"
    return
  end
  if obj ~= 0 then
    phys.pointing = format("%s at %.0f %.0f %.0f", phys.names[obj] or "something", x, y, z)
    phys.at_object = 1
    if test(GetMouseButtons(), 1) == 1 then impulsebody(phys.world, body, 0, 2, 0, x, y, z) end
  else
    phys.pointing = format("the sea bed, face %d, at %.0f %.0f %.0f", face, x, y, z)
  end
  AddFlare(x, y, z, 30, "flare", 255, 255, 255, 160)
end

-- One probe a frame; the fish steers toward the agent's target, the goal itself once the way is free.
function guide(dt)
  if not alive(phys.fish) then return end
  local g = phys.goals[phys.goal]
  local x, y, z = GetPosition(phys.fish)
  aiagent_path(phys.world, "guide", x, y, z, g.x, g.y, g.z)
  local tx, ty, tz = aiagent_target(phys.world, "guide")
  if tx == 0 and ty == 0 and tz == 0 then tx, ty, tz = g.x, g.y, g.z end
  local dx, dz = tx - x, tz - z
  local d = sqrt(dx * dx + dz * dz)
  if d > 1 then
    local step = min(d, 220 * dt)
    x = x + dx / d * step
    z = z + dz / d * step
    SetEulerRotation(phys.fish, 0, atan2(dx, dz) * PI / 180, 0)
  end
  SetPosition(phys.fish, x, g.y, z)
  local gx, gz = g.x - x, g.z - z
  if gx * gx + gz * gz < 60 * 60 then phys.goal = 3 - phys.goal end
  SetFrame(phys.fish, mod(GetTime() * 14, GetNumberOfFrames(phys.fish)))
end

feature{
  name = "physics",
  keys = "C: drop a crate   mouse: point, click to push",
  init = function ()
    phys.crates, phys.names, phys.dropped = {}, {}, 0
    phys.world = include("newton.dll")
    -- The kit works in metres and the scene in centimetres: 9.8 is the real gravity here (the
    -- engine's default of 980 is a hundred times it, as the original game was tuned).
    gravity(9.8)
    -- The level's collision: the sea bed with the pillar standing on it, a model never drawn; the
    -- build made its cache from the same faces.
    local floor = InsertObject("seafloor", 0, 0, 0)
    if floor and floor ~= 0 then
      SetRenderable(floor, 0)
      geometry(phys.world, floor, "seafloor.col", 0, 1)
    end
    local pillar = InsertObject("pillar", 260, 0, 170)
    if pillar and pillar ~= 0 then DispCaust(pillar, 1) end
    if boat and boat ~= 0 then
      newsphere(phys.world, boat, 70, 35, 190, 1, 0, -5, 0)
      buoyancy(phys.world, boat, 1, 2, 0.8, 0.8)
      nosink(phys.world, boat, 0)
      autodisable(phys.world, boat, 0)
      transformflags(phys.world, boat, 0, 0, 0, 1)
      phys.names[boat] = "the boat"
    end
    local g = phys.goals[1]
    phys.fish = InsertObject("fish", g.x, g.y, g.z, 0, 0, 0, 2, 2, 2)
    if phys.fish and phys.fish ~= 0 then
      SetAnimation(phys.fish, "swim")
      aiagent(phys.world, "guide", 40)
    else
      phys.fish = nil
    end
  end,
  key = function (vk)
    if vk == VK_C and alive(phys.world) then
      drop_crate()
      notify(format("crate %d dropped beside the boat", phys.dropped))
    end
  end,
  update = function (t, dt)
    if not alive(phys.world) then return end
    -- A few crates on their own at the start; C drops more.
    if phys.dropped < 3 and t > 0.6 * (phys.dropped + 1) then drop_crate() end
    point(t)
    if phys.fish then guide(dt) end
  end,
  hud = function ()
    -- What the mouse points at is news when it is a thing; the sea bed is always there.
    if phys.at_object == 1 then
      status(format("pointing at %s", phys.pointing), 200, 230, 255)
    else
      detail(format("pointing at %s", phys.pointing), 200, 230, 255)
    end
  end,
}
