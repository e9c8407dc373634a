-- West of the harbour a small island grows from a script: the scene generator raises its heights,
-- lays sand everywhere and grass on the higher ground (a Lua mask decides), sows tufts where the
-- ground is flat and sets rocks along its shore, then makes an SCN scene of it. North-east, hills
-- rise from a drowned floor: a terrain from a 1024 x 1024 height picture, with its colour and detail
-- pictures, split finer near the camera. A canyon winds through them; the path search finds the way.
-- Seen from above, a chart of day and night lies over the hills: the hour of the sky at their middle,
-- the hours before it to the west and after it to the east.
island = { gen = 0, scene = 0, terrain = 0, fly = 0, detail = 16, route = nil, nodes = 0, length = 0, chart = 0 }
VK_I, VK_J, VK_O = 73, 74, 79

-- The hills' material: lit by the sun, and a little light of their own so the night keeps their shape.
Material("terrain", "diffuse", 1, 1, 1, 1)
Material("terrain", "ambient", 0.5, 0.5, 0.5, 1)
Material("terrain", "emissive", 0.22, 0.22, 0.24, 1)
Material("terrain", "specular", 0.1, 0.1, 0.1, 1)

-- Where the generated island lies, and the hills' grid (cells of 20 units from the origin).
ISLAND_X, ISLAND_Z = -7000, 3000
HILLS_CELL = 20
-- The chart's square over the hills.
CHART_MIN, CHART_MAX = 7000, 21000

-- Coverage of the grass layer: none below 25, all above 60, only where the ground is not steep.
function island_grassy(x, y, z, nx, ny, nz)
  if ny < 0.8 then return 0 end
  return min(max((y - 25) / 35, 0), 1) * 255
end

-- Tufts on flattish grass.
function island_tuft(x, y, z, nx, ny, nz)
  return ny - 0.9
end

-- Rocks only along the shore, a little sunk into it.
function island_rock(x, y, z, nx, ny, nz)
  if y < -15 or y > 20 then return 0 end
  return 1 + mod(x, 7) / 10, x, y - 6, z, nx, ny, nz
end

-- The path's nodes, from start to goal: its length is summed as they come.
function island_path_node(x, z)
  local r = island.route
  if r then
    island.length = island.length + sqrt((x - r.x) * (x - r.x) + (z - r.z) * (z - r.z))
  end
  island.route = { x = x, z = z }
  island.nodes = island.nodes + 1
end

function island_make()
  local g = InsertSCNGenerator()
  island.gen = g
  if g == 0 then return end
  Cmd(g, "rand 4242")
  Cmd(g, "mdp 1.3 260 6")
  Cmd(g, "island 300")
  Cmd(g, "smooth 0.35")
  Cmd(g, "scale 250")
  Cmd(g, format("transform %d -70 %d 40 40", ISLAND_X / 40, ISLAND_Z / 40))
  Cmd(g, "layer seasand")
  Cmd(g, "layer islegrass island_grassy")
  Cmd(g, "grass 1 30 150 40 400 island_tuft")
  Cmd(g, "obj 0 rock 10 island_rock")
  Cmd(g, "finalize island")
  island.scene = FindObject("island") or 0
  if island.scene ~= 0 then
    Cmd(island.scene, "Clr 30 150 40 kelp 0.35 0.63 80 0.5 0.9 1")
  end
end

-- The canyon's middle row, as the height picture draws it (radians there, degrees here).
function island_canyon_z(column)
  return HILLS_CELL * (700 - 30 * sin(column / 60 * 180 / PI))
end

-- Finds the route through the canyon again; returns the line that tells of it.
function island_find_route()
  if island.terrain == 0 then return "no hills" end
  island.route, island.nodes, island.length = nil, 0, 0
  local x0, x1 = 300 * HILLS_CELL, 1020 * HILLS_CELL
  Cmd(island.terrain, format("path %.1f %.1f %.1f %.1f island_path_node", x0, island_canyon_z(300), x1,
                             island_canyon_z(1020)))
  return format("route through the canyon: %d nodes, %.0f units", island.nodes, island.length)
end

-- Around the island, or high over the hills, looking down on them and their chart.
function island_fly(t)
  if island.fly == 1 then
    local a = t * 6
    LookAt(ISLAND_X + 2300 * sin(a), 520, ISLAND_Z + 2300 * cos(a), ISLAND_X, 0, ISLAND_Z)
  elseif island.fly == 2 then
    local a = t * 4
    local cx, cz = 700 * HILLS_CELL, 700 * HILLS_CELL
    LookAt(cx + 3000 * sin(a), 5500, cz + 3000 * cos(a), cx, 0, cz)
  end
end

-- The chart is drawn over whatever lies under it, from anywhere: it shows only in the view from
-- above. Its band moves with the sky's hour, which it shows at the hills' middle.
function island_chart()
  if not alive(island.chart) then return end
  SetRenderable(island.chart, island.fly == 2 and 1 or 0)
  Fnc(island.chart, "SetTime", (SkyDome("get_time") - 16) / 0.15)
end

feature{
  name = "island",
  keys = "I: fly over island, hills, back   J: canyon route   O: detail",
  init = function ()
    island_make()
    -- name, height picture, -, -, cell size, height scale, detail, height offset
    island.terrain = InsertTerrain("hills", "hills_height.tga", 0, 0, HILLS_CELL, 8, island.detail, -1400)
    if island.terrain ~= 0 then print("Demo: " .. island_find_route()) end
    -- Made after the hills, so that it is drawn over them.
    island.chart = InsertDayNightCoverage(CHART_MIN, 0, CHART_MIN, CHART_MAX, 0, CHART_MAX)
    Fnc(island.chart, "Animate", 0)
  end,
  key = function (vk)
    if vk == VK_I then
      island.fly = mod(island.fly + 1, 3)
      if island.fly == 1 then
        notify("flying around the island")
      elseif island.fly == 2 then
        notify("over the hills and their chart of day and night")
      else
        notify("back to the boat")
      end
    elseif vk == VK_J and alive(island.terrain) then
      notify(island_find_route())
    elseif vk == VK_O and alive(island.terrain) then
      if island.detail == 16 then island.detail = 10 else island.detail = 16 end
      Cmd(island.terrain, format("detail %d", island.detail))
      notify(format("terrain detail %d", island.detail))
    end
  end,
  update = function (t, dt)
    island_fly(t)
    island_chart()
  end,
  hud = function ()
    if alive(island.terrain) then
      detail(format("hills: detail %d   canyon route %d nodes, %.0f units", island.detail, island.nodes,
                    island.length), 220, 255, 200)
    end
    if island.fly == 2 and alive(island.chart) then
      local hour = Fnc(island.chart, "LocalTime", (CHART_MAX - CHART_MIN) / 2)
      status(format("chart of day and night: %.1f h over the hills, later to the east", hour), 255, 255, 200)
    end
  end,
}
