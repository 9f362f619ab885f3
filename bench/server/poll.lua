-- wrk script: every request is a phone's poll of the webmail page, the phones
-- taking turns by name (PC1 .. PCn, n from the PHONES environment variable).
local phones = tonumber(os.getenv("PHONES") or "40")
local turn = 0

wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"

request = function()
  turn = turn % phones + 1
  return wrk.format(nil, nil, nil, "from=PC" .. turn .. "&to=&subject=&body=&ack=")
end
