-- The Lua 5.4 side of the interpreter benchmark: the programs of tests/Code/VMPrograms.h written
-- in Lua, at the sizes bench/VMBench.cpp runs them. Prints one line per program: its name and
-- the mean seconds of one run.
local sizes = {fib = 25, nested = 300, strings = 5000, arrays = 30000, structs = 30000, methods = 30000,
               count = 1000000, count_x = 1000000, sum_y = 1000000, sum_acc = 1000000, count_literal = 0, globals = 300000, instances = 300000}

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local function twice(x) return x * 2 end

-- The table "instances" works on, made once, as the script's self is an instance made before the run.
local instance = {}

local programs = {
  fib = function(n) return fib(n) end,
  nested = function(n)
    local total = 0
    local i = 0
    while i < n do
      local j = 0
      while j < n do
        total = total + i * j
        j = j + 1
      end
      i = i + 1
    end
    return total
  end,
  strings = function(n)
    local s = ""
    local i = 0
    while i < n do
      s = s .. "ab"
      i = i + 1
    end
    return s
  end,
  arrays = function(n)
    local a = {}
    local i = 0
    while i < n do
      a[i] = i
      i = i + 1
    end
    local total = 0
    i = 0
    while i < n do
      total = total + a[i]
      i = i + 1
    end
    return total
  end,
  structs = function(n)
    local total = 0
    local i = 0
    while i < n do
      local s = {px = i, py = 2}
      total = total + s.px * s.py
      i = i + 1
    end
    return total
  end,
  methods = function(n)
    local m = twice
    local total = 0
    local i = 0
    while i < n do
      total = total + m(i)
      i = i + 1
    end
    return total
  end,
  count = function(n)
    local i = 0
    while i < n do i = i + 1 end
    return i
  end,
  count_x = function(n)
    local x = 0
    while x < n do x = x + 1 end
    return x
  end,
  sum_y = function(n)
    local y = 0
    local i = 0
    while i < n do
      y = y + i
      i = i + 1
    end
    return y
  end,
  sum_acc = function(n)
    local acc = 0
    local i = 0
    while i < n do
      acc = acc + i
      i = i + 1
    end
    return acc
  end,
  count_literal = function()
    local i = 0
    while i < 1000000 do i = i + 1 end
    return i
  end,
  -- A true global, as the script's global.g is.
  globals = function(n)
    g = 0
    local i = 0
    while i < n do
      g = g + i
      i = i + 1
    end
    return g
  end,
  instances = function(n)
    local self = instance
    self.hits = 0
    local i = 0
    while i < n do
      self.hits = self.hits + i
      i = i + 1
    end
    return self.hits
  end,
}

local names = {...}
if #names == 0 then
  names = {"fib", "nested", "strings", "arrays", "structs", "methods", "count", "count_literal", "globals",
           "instances"}
end
for _, name in ipairs(names) do
  local run = programs[name]
  local n = sizes[name]
  run(n)
  local runs, total = 0, 0
  while total < 0.25 or runs < 3 do
    local start = os.clock()
    run(n)
    total = total + (os.clock() - start)
    runs = runs + 1
  end
  print(string.format("%s %.9f", name, total / runs))
end
