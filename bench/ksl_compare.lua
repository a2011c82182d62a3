-- The Lua 5.4 side of the game-code benchmark: the programs of bench/KslLuaBench.cpp written in
-- Lua, at the sizes it runs them. Prints two lines per program: its name and the mean CPU
-- seconds of one run, then "<name>.result" and what the program answered, so that the C++ side
-- can check both computed the same thing. Names on the command line run only those programs.
local sizes = {fib = 30, count = 100000000, arrays = 1000000, members = 10000000, calls = 1000000}

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local function add(a, b) return a + b end

-- A method run on a table, as the game code's script runs with a struct as self.
local Holder = {}
function Holder:bump(n)
  self.x = 0
  for _ = 1, n do self.x = self.x + 1 end
  return self.x
end

local programs = {
  fib = function(n) return fib(n) end,
  count = function(n)
    local i = 0
    while i < n do i = i + 1 end
    return i
  end,
  arrays = function(n)
    local a = {}
    for i = 0, n - 1 do a[i + 1] = i end
    local total = 0
    for i = 1, n do total = total + a[i] end
    return total
  end,
  members = function(n)
    local s = setmetatable({x = 0}, {__index = Holder})
    return s:bump(n)
  end,
  calls = function(n)
    local total = 0
    for i = 0, n - 1 do total = add(total, i) end
    return total
  end,
}

local names = {...}
if #names == 0 then names = {"fib", "count", "arrays", "members", "calls"} end
for _, name in ipairs(names) do
  local run = programs[name]
  local n = sizes[name]
  local result = run(n)
  local runs, total = 0, 0
  while total < 0.5 or runs < 3 do
    local start = os.clock()
    run(n)
    total = total + (os.clock() - start)
    runs = runs + 1
  end
  print(string.format("%s %.9f", name, total / runs))
  print(string.format("%s.result %.17g", name, result))
end
