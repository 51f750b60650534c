# Reads a hit file with the standard property-list reader and prints the archived dictionary
# as JSON: {"class": <class name>, "entries": {key: value}}.
import json
import plistlib
import sys

with open(sys.argv[1], "rb") as f:
    archive = plistlib.load(f)
objects = archive["$objects"]
root = objects[archive["$top"]["root"].data]
keys = [objects[uid.data] for uid in root["NS.keys"]]
values = [objects[uid.data] for uid in root["NS.objects"]]
print(json.dumps({"class": objects[root["$class"].data]["$classname"], "entries": dict(zip(keys, values))}))
