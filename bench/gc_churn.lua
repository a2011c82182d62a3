-- The collector benchmark's object churn, for comparison with Lua's own collector. Prints
-- "name value" lines that GCBench reads.
local clock = os.clock

local function percentile(samples, p)
  table.sort(samples)
  local i = math.max(1, math.min(#samples, math.floor(#samples * p + 0.5)))
  return samples[i]
end

local function make_live(n)
  local live = {}
  for i = 1, n do live[i] = { x = i } end
  return live
end

local function full_collection_ms(n)
  local live = make_live(n)
  collectgarbage("collect")
  local best = math.huge
  for _ = 1, 3 do
    local t0 = clock()
    collectgarbage("collect")
    best = math.min(best, clock() - t0)
  end
  live = nil
  collectgarbage("collect")
  return best * 1000
end

print("full_1e5_ms", full_collection_ms(100000))
print("full_1e6_ms", full_collection_ms(1000000))

-- Frames over 1e5 live objects, each making 5e3 garbage tables and then giving the collector
-- one step, as the engine's frame gives its collector one slice.
do
  local live = make_live(100000)
  collectgarbage("collect")
  collectgarbage("incremental")
  local frames, steps = {}, {}
  for f = 1, 2000 do
    local t0 = clock()
    for i = 1, 5000 do local garbage = { x = i } end
    local t1 = clock()
    collectgarbage("step", 0)
    local t2 = clock()
    frames[f] = (t2 - t0) * 1e6
    steps[f] = (t2 - t1) * 1e6
  end
  print("frame_p50_us", percentile(frames, 0.5))
  print("frame_p99_us", percentile(frames, 0.99))
  print("step_p50_us", percentile(steps, 0.5))
  print("step_p99_us", percentile(steps, 0.99))
  live = nil
  collectgarbage("collect")
end

-- Memory over 10 000 frames of churn.
do
  local kb1000, highest = 0, 0
  for f = 1, 10000 do
    for i = 1, 500 do local garbage = { x = i } end
    collectgarbage("step", 0)
    local kb = collectgarbage("count")
    if kb > highest then highest = kb end
    if f == 1000 then kb1000 = kb end
  end
  print("memory_kb_frame_1000", kb1000)
  print("memory_kb_frame_10000", collectgarbage("count"))
  print("memory_kb_highest", highest)
end
