-- The Lua 5.4 side of the built-in benchmarks: the same 1 MB inputs and operations, timed with
-- os.clock. Prints one line per operation: its name and the mean seconds of one run.
local MB = 1024 * 1024

local function mean_seconds(runs, setup, op)
  local total = 0
  for _ = 1, runs do
    local input = setup and setup() or nil
    local start = os.clock()
    op(input)
    total = total + (os.clock() - start)
  end
  return total / runs
end

-- string_replace_all against string.gsub: "fox" becomes "cat" throughout 1 MB of text.
local sentence = "the quick brown fox jumps over the lazy dog "
local text = string.rep(sentence, MB // #sentence + 1):sub(1, MB)
print(string.format("gsub %.9f", mean_seconds(20, nil, function()
  local out = string.gsub(text, "fox", "cat")
  assert(#out == #text)
end)))

-- string_pos against string.find (plain): a needle at the very end of 1 MB.
local hay = string.rep("ab", (MB - 6) // 2) .. "needle"
print(string.format("find %.9f", mean_seconds(50, nil, function()
  local at = string.find(hay, "needle", 1, true)
  assert(at == #hay - 5)
end)))

-- array_sort against table.sort: 65536 numbers (1 MB as the engine stores them), from one
-- fixed pseudo-random sequence, copied before each timed sort.
local count = MB // 16
local source = {}
local state = 12345
for i = 1, count do
  state = (state * 1103515245 + 12345) % 2147483648
  source[i] = state / 2147483648 * 1000000
end
print(string.format("sort %.9f", mean_seconds(10, function()
  return table.move(source, 1, count, 1, {})
end, function(t)
  table.sort(t)
end)))
