-- The boat's skipper talks: T starts or ends a talk, 1 to 3 choose an answer, and the answers'
-- scripts (in the strings file) steer the boat. F5 saves the game - the boat and what the skipper
-- remembers - in SavedGames, F9 loads it again, also after the game was closed and started anew.
skipper = { obj = 0, orders = 0, stories = 0, talking = 0, line = 0 }

-- The skipper's keys (virtual-key codes): T, 1, 2, 3, F5, F9.
VK_T, VK_1, VK_F5, VK_F9 = 84, 49, 116, 120

save_file = "SavedGames\\harbour.sav"
journal_file = "SavedGames\\journal.txt"

function say(text)
  notify(text)
end

-- Line 0 ends the talk; any other runs the line's prescript first.
function talk_to(line)
  skipper.line = line
  skipper.talking = 0
  if line == 0 or not Chat("question", 0, line) then return end
  skipper.talking = 1
  Chat("prescript", 0, line)
end

function choose(i)
  local text, next = Chat("answer", 0, skipper.line, i)
  if not text then return end
  print("Demo: you say \"" .. text .. "\"")
  Chat("answerscript", 0, skipper.line, i)
  talk_to(next)
end

-- What a saved game holds: fields of the global tables, saved as "table.field".
saved_fields = {
  { "ship", "x" }, { "ship", "z" }, { "ship", "heading" }, { "ship", "speed" },
  { "skipper", "orders" }, { "skipper", "stories" },
}

function save_game()
  Serialize("clear")
  for i = 1, getn(saved_fields) do
    local name, field = saved_fields[i][1], saved_fields[i][2]
    Serialize("write", name .. "." .. field, getglobal(name)[field])
  end
  if Serialize("finalize", save_file) == 1 then
    FileSave(journal_file, format("saved at %.0f s with the boat at %.0f, %.0f", GetTime(), ship.x, ship.z))
    say("game saved")
  else
    say("the game could not be saved")
  end
end

function journal_line(line)
  skipper.journal = line
end

function load_game()
  if FileExist(save_file) == 0 then
    say("no saved game yet")
    return
  end
  -- A save cut short (a full disk, a copy that broke off) is not loaded at all.
  if Serialize("fetch", save_file) ~= 1 then
    say("the saved game is damaged and was not loaded")
    return
  end
  for i = 1, getn(saved_fields) do
    local name, field = saved_fields[i][1], saved_fields[i][2]
    getglobal(name)[field] = tonumber(Serialize("read", name .. "." .. field)) or 0
  end
  skipper.journal = nil
  FetchFileLines(journal_file, "journal_line")
  say("game loaded: " .. (skipper.journal or "no journal"))
end

-- The skipper stands at the stern and turns with the boat.
function stand_on_boat()
  if not alive(skipper.obj) then return end
  local back = -115
  SetPosition(skipper.obj, ship.x + sin(ship.heading) * back, -8, ship.z + cos(ship.heading) * back)
  SetEulerRotation(skipper.obj, 0, ship.heading * PI / 180, 0)
end

feature{
  name = "skipper",
  keys = "T: talk, 1 2 3: answer, F5: save, F9: load",
  init = function ()
    skipper.obj = InsertObject("skipper", 0, 0, 0) or 0
    Chat("load", "dialogue\\skipper_strings.usm", "dialogue\\skipper_dialogue.usm")
    print(format("Demo: the skipper knows %s", tostring(Chat("topic", 0, -1))))
    if FileExist(save_file) == 1 then say("F9 loads the saved game") end
  end,
  key = function (vk)
    if vk == VK_T then
      if skipper.talking == 1 then talk_to(0) else talk_to(1) end
    elseif skipper.talking == 1 and vk >= VK_1 and vk < VK_1 + 3 then
      choose(vk - VK_1)
    elseif vk == VK_F5 then
      save_game()
    elseif vk == VK_F9 then
      load_game()
    end
  end,
  update = function (t, dt)
    stand_on_boat()
  end,
  hud = function ()
    if skipper.talking == 1 then
      local who = Chat("topic", 0, skipper.line) or "?"
      talk(who .. ": " .. (Chat("question", 0, skipper.line) or "..."), 255, 235, 160)
      for i = 0, (Chat("answerscount", 0, skipper.line) or 0) - 1 do
        talk(format("   %d  %s", i + 1, Chat("answer", 0, skipper.line, i) or ""), 220, 230, 255)
      end
    end
  end,
  draw = function ()
    if layout_backing("counter") then
      layout_text("counter", 0, format("orders %d  stories %d", skipper.orders, skipper.stories), 200, 220, 255)
    end
  end,
}
