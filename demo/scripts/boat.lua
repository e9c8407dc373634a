-- The boat sails with the arrow keys (or W, A, S, D): up and down change its speed, left and
-- right turn it. The camera follows behind it, swinging slowly from side to side.
ship = { x = 0, z = 0, heading = 0, speed = 0 }

function sail(dt)
  if free_camera == 1 then
    -- The arrows fly the camera: the boat drifts to a stop where it is.
    ship.speed = ship.speed * max(0, 1 - 3 * dt)
  else
    if ComboDown("U") == 1 then ship.speed = min(ship.speed + 120 * dt, 240) end
    if ComboDown("D") == 1 then ship.speed = max(ship.speed - 120 * dt, -60) end
    if ComboDown("L") == 1 then ship.heading = ship.heading - 60 * dt end
    if ComboDown("R") == 1 then ship.heading = ship.heading + 60 * dt end
  end
  ship.x = ship.x + sin(ship.heading) * ship.speed * dt
  ship.z = ship.z + cos(ship.heading) * ship.speed * dt
  if alive(boat) then
    if afloat then
      afloat(ship.x, ship.z, ship.heading * PI / 180)   -- physics.lua: the water holds it up
    else
      SetPosition(boat, ship.x, 0, ship.z)
      SetEulerRotation(boat, 0, ship.heading * PI / 180, 0)
    end
  end
end

function follow(t)
  local a = ship.heading + 180 + 35 * sin(t * 12)   -- behind the boat, degrees
  local r = 700
  LookAt(ship.x + r * sin(a), 220 + 60 * sin(t * 25), ship.z + r * cos(a), ship.x, 60, ship.z)
end

feature{
  name = "boat",
  keys = "arrows / W A S D: sail the boat",
  init = function ()
    boat = InsertObject("boat", 0, 0, 0)
    rocks = {
      InsertObject("rock", 260, 25, 170, 0, 0.7, 0, 1.5, 1.2, 1.5),
      InsertObject("rock", -320, 25, -140, 0, 2.1, 0, 1.8, 1.4, 1.8),
    }
  end,
  update = function (t, dt)
    sail(dt)
    follow(t)
  end,
  draw = function ()
    if alive(boat) and layout_backing("preview", 110) then
      layout_picture("preview", format("^%.0f", boat), 4)   -- the boat turning in a corner
    end
  end,
}
