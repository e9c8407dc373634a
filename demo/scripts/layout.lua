-- Where the demo's on-screen pieces go. Each piece has a place of its own in the table `layout`,
-- made anew every frame from the screen's size and from what each piece holds, as wide as its
-- longest line, and a dark backing so that it reads over bright sand and sky. No two places
-- overlap and none leaves the screen; the middle of the screen, where the boat sails, stays clear
-- of text but for the status lines' foot:
--
--   title                                      panel    (the live panel)
--   dialogue  (while the skipper talks)        counter  (the skipper's orders and stories)
--   keys      (hides after KEYS_SECONDS)       photo    (the last photograph's thumbnail)
--                                              preview  (the boat turning)
--   status    (notes first, then the features' status lines)
--
-- Every text drawn goes through layout_text, which keeps it inside its place and remembers where
-- it went in layout.drawn (the frame's text rectangles: name, x, y, w, h and the text); a text too
-- long for its place is cut and remembered in layout.cut. The dialogue's lines are wrapped to its
-- width instead (layout_wrap_lines). layout.shown lists the places drawn over the scene.
layout = { places = {}, drawn = {}, cut = {}, shown = {}, font = 0, line = 18 }
KEYS_SECONDS = 12
-- The order in which the places are listed (and checked).
layout_names = { "title", "keys", "dialogue", "status", "panel", "counter", "photo", "preview" }

-- The font follows the screen's height: 15 pixels on 600 lines.
function layout_font()
  local W, H = ScrSize()
  ScrFont(0)
  if ScrStringSize("x") == 0 then
    layout.size = max(10, floor(H * 15 / 600))
    ScrAddFont("DejaVu Sans", layout.size, 1)
  end
  local _, h = ScrStringSize("Ag")
  layout.line = max(h, 10) + 2
end

-- The sizes every place is made from.
function layout_metrics()
  local W, H = ScrSize()
  local s = min(W / 800, H / 600)
  local m = floor(8 * s)                    -- the margin between places
  local col = floor(160 * s)                -- the right-hand column
  return { W = W, H = H, m = m, pad = 4, col = col, left = W - col - 3 * m,
           -- The boat stands in the middle of the view: the dialogue keeps above it, on the left half.
           dialogue = floor(W / 2) - m }
end

function layout_dialogue_width()
  local k = layout_metrics()
  return k.dialogue - 2 * k.pad
end

-- The widest of a list of texts (strings, or lines { text = ... }).
function layout_widest(texts)
  ScrFont(0)
  local widest = 0
  for i = 1, getn(texts) do
    local text = texts[i]
    if type(text) == "table" then text = text.text end
    widest = max(widest, ScrStringSize(text) or 0)
  end
  return widest
end

-- Lines { text, r, g, b } broken at spaces into rows no wider than `width`; a row carried over is
-- indented like its line, a little more. A word wider than the row stays whole (and is cut).
function layout_wrap_lines(lines, width)
  ScrFont(0)
  local rows = {}
  for i = 1, getn(lines) do
    local l = lines[i]
    local _, _, lead = strfind(l.text, "^(%s*)")
    local words = {}
    gsub(l.text, "(%S+)", function (word) tinsert(%words, word) end)
    local follow = lead .. "   "
    local row = ""
    for k = 1, getn(words) do
      local longer = row .. " " .. words[k]
      if row == "" then longer = lead .. words[k] end
      if row ~= "" and ScrStringSize(longer) > width then
        tinsert(rows, { text = row, r = l.r, g = l.g, b = l.b })
        longer = follow .. words[k]
      end
      row = longer
    end
    tinsert(rows, { text = row, r = l.r, g = l.g, b = l.b })
  end
  return rows
end

-- The places for this frame from what they hold: the title's text, the key lines (texts), the
-- dialogue's rows and the status lines (lines { text, ... }); a piece with nothing has no place.
function layout_make(title, keys, dialogue, status)
  local k = layout_metrics()
  local W, H, m, pad, col = k.W, k.H, k.m, k.pad, k.col
  local line = layout.line
  local right = W - m - col
  local P = {}
  local box = function (x, y, texts, rows, widest)
    return { x = x, y = y, w = min(layout_widest(texts) + 2 * %pad, widest), h = rows * %line + 2 * %pad }
  end
  P.title = box(m, m, { title }, 1, W - 3 * m - col)
  local top = P.title.y + P.title.h + m
  P.panel = { x = right, y = top, w = col, h = floor(col * 3 / 4) }
  P.counter = { x = right, y = P.panel.y + P.panel.h + m, w = col, h = line + 2 * pad }
  P.photo = { x = right, y = P.counter.y + P.counter.h + m, w = col, h = floor(col * 3 / 4) + line + 3 * pad }
  P.preview = { x = right, w = col, h = floor(col * 3 / 4) }
  P.preview.y = H - m - P.preview.h
  local bottom = H - m
  if getn(status) > 0 then
    P.status = box(m, 0, status, getn(status), k.left)
    P.status.y = bottom - P.status.h
    bottom = P.status.y - m
  end
  if getn(dialogue) > 0 then
    P.dialogue = box(m, top, dialogue, getn(dialogue), k.dialogue)
    top = P.dialogue.y + P.dialogue.h + m
  end
  -- The key list gives way to the dialogue and the status lines when the screen is too small.
  if getn(keys) > 0 and top + getn(keys) * line + 2 * pad <= bottom then
    P.keys = box(m, top, keys, getn(keys), k.left)
  end
  layout.places = P
  layout.drawn = {}
  layout.cut = {}
  layout.shown = {}
  return P
end

-- A place's dark backing; a place this frame does not have draws nothing.
function layout_backing(name, a)
  local p = layout.places[name]
  if p then
    ScrRect("", p.x, p.y, p.w, p.h, 1, 0, 10, 25, a or 170)
    layout.shown[name] = 1
  end
  return p
end

-- Text on line `row` of a place (0 the first, -1 the last), cut to the place's width. Returns 1
-- when it was drawn.
function layout_text(name, row, text, r, g, b)
  local p = layout.places[name]
  if not p then return 0 end
  local pad = 4
  local y = p.y + pad + row * layout.line
  if row < 0 then y = p.y + p.h - pad + row * layout.line end
  if y < p.y or y + layout.line > p.y + p.h then return 0 end
  ScrFont(0)
  local fit = ScrStringClip(text, p.w - 2 * pad)
  if fit ~= text then tinsert(layout.cut, { name = name, text = text }) end
  local w, h = ScrStringSize(fit)
  ScrRect("$" .. fit, p.x + pad, y, p.w - 2 * pad, layout.line, 1, r or 255, g or 255, b or 255, 255)
  tinsert(layout.drawn, { name = name, x = p.x + pad, y = y, w = w, h = h, text = fit })
  return 1
end

-- A picture (a texture's name, or "^" and an object) filling a place, less a border.
function layout_picture(name, what, border, caption)
  local p = layout.places[name]
  if not p then return end
  local b = border or 0
  local h = p.h - 2 * b
  layout.shown[name] = 1
  if caption then h = h - layout.line - 4 end   -- room for a caption on the last line
  ScrRect(what, p.x + b, p.y + b, p.w - 2 * b, h, 1, 255, 255, 255, 255)
end

-- Notes tell for a few seconds what a key did; they stand first among the status lines.
notes = {}

function notify(text)
  tinsert(notes, { text = text, until_ = GetTime() + 4 })
  if getn(notes) > 3 then tremove(notes, 1) end
  print("Demo: " .. text)
end

function current_notes()
  local now, live = GetTime(), {}
  for i = 1, getn(notes) do
    if notes[i].until_ > now then tinsert(live, notes[i]) end
  end
  notes = live
  return live
end

-- For the tests: every place and every text rectangle of the frame, one log line each.
function layout_report()
  local W, H = ScrSize()
  print(format("Layout: screen %d %d", W, H))
  for i = 1, getn(layout_names) do
    local name = layout_names[i]
    local p = layout.places[name]
    if p then
      print(format("Layout: place %s %d %d %d %d", name, p.x, p.y, p.w, p.h))
      if layout.shown[name] then print(format("Layout: shown %s %d %d %d %d", name, p.x, p.y, p.w, p.h)) end
    end
  end
  for i = 1, getn(layout.drawn) do
    local d = layout.drawn[i]
    print(format("Layout: text %s %d %d %d %d %s", d.name, d.x, d.y, d.w, d.h, d.text))
  end
  for i = 1, getn(layout.cut) do
    print(format("Layout: cut %s %s", layout.cut[i].name, layout.cut[i].text))
  end
end
