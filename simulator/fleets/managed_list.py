#!/usr/bin/env python3
"""Writes the console's managed printer list for a fleet of simulated printers, so the console
opens with the fleet registered (each printer by its address, its model, serial number and MAC, and
whether it offers calibration links, as its registration would have found: a media service).

  managed_list.py <fleet.json> <list.xml>
"""
import json
import os
import sys
from xml.sax.saxutils import escape, quoteattr


def main():
    fleet = json.load(open(sys.argv[1], encoding="utf-8"))["printers"]
    rows = []
    for p in fleet:
        name = p["name"].replace("]]>", "]]]]><![CDATA[>")
        rows.append("<printer><name><![CDATA[%s]]></name><model_name>%s</model_name>"
                    "<serial_number>%s</serial_number><mac_address>%s</mac_address>"
                    "<port type=\"ipv4\" option=\"0\">%s</port>"
                    "<calibration_support>%s</calibration_support></printer>"
                    % (name, escape(p.get("model", "")), escape(p.get("serial", "")),
                       escape(p.get("mac", "").upper()), escape(p["address"]),
                       "1" if "media" in p.get("services", {}) else "0"))
    text = ('<?xml version="1.0" encoding="utf-8"?>\n<mngprinter version=%s><app_info key="OV"/>'
            "<printer_list>%s</printer_list></mngprinter>\n" % (quoteattr("1.0.0"), "".join(rows)))
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[2])), exist_ok=True)
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
