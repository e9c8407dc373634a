local a = 'it''s' .. "q\"" .. [[long
string]]
local function g() return %a end
