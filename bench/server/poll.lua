-- wrk script: every request is a phone's poll of the webmail page, the phones
-- taking turns by name (PC1 .. PCn, n from the PHONES environment variable).
-- DELAY_MS, when set, makes each connection wait that long after an answer
-- before its next poll (a paced load instead of as fast as possible).
local phones = tonumber(os.getenv("PHONES") or "40")
local pause = tonumber(os.getenv("DELAY_MS") or "0")
local turn = 0

wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"

function setup(thread)
  -- Each wrk thread starts at another phone, so that the threads do not
  -- poll as the same phones in step.
  thread:set("turn", math.random(phones))
end

request = function()
  turn = turn % phones + 1
  return wrk.format(nil, nil, nil, "from=PC" .. turn .. "&to=&subject=&body=&ack=")
end

if pause > 0 then
  delay = function() return pause end
end
