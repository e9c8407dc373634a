-- A school of fish circles under the boat, each at its own depth and pace, beating fins and tail.
fish = {}

function swim(t)
  for i = 1, getn(fish) do
    local a = t * (25 + i * 4) + i * 60           -- degrees
    local r = 170 + 25 * i
    -- A fish whose level was killed is gone: its kept handle names no object.
    if alive(fish[i]) then
      SetPosition(fish[i], r * cos(a), -150 + 12 * sin(t * 40 + i * 50), r * sin(a))
      SetEulerRotation(fish[i], 0, -a * PI / 180, 0)
      SetFrame(fish[i], mod(t * 14 + i * 3, GetNumberOfFrames(fish[i])))
    end
  end
end

feature{
  name = "fish",
  init = function ()
    fish = {}
    for i = 1, 6 do
      local f = InsertObject("fish", 0, 0, 0, 0, 0, 0, 2.5, 2.5, 2.5)
      if f and f ~= 0 then
        LoadWAFShaders(f, "fish.waf")
        SetAnimation(f, "swim")
        tinsert(fish, f)
      end
    end
    print(format("Demo: harbour has %d fish", getn(fish)))
  end,
  update = function (t, dt) swim(t) end,
}
