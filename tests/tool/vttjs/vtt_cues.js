// SPDX-License-Identifier: LGPL-2.1-or-later
// Reads a WebVTT file with vtt.js, the WebVTT parser of a browser's <track> written for
// JavaScript, and prints what a viewer would get: one JSON object per line, a cue's times in
// milliseconds and the text its cue text shows once parsed into nodes (tags and entities
// resolved, as a browser's cue renderer takes them); a parsing error as {"error": ...}.
//
//   node vtt_cues.js FILE
"use strict";
const fs = require("fs");
// VTTCue reads navigator.userAgent, which older node releases do not define.
if (typeof globalThis.navigator === "undefined") globalThis.navigator = { userAgent: "node" };
const vttjs = require("vtt.js");

// The few document calls the cue text parser makes; textContent is what shows.
class Node {
  constructor(text) {
    this.children = [];
    this.text = text;
    this.parentNode = null;
  }
  appendChild(child) {
    child.parentNode = this;
    this.children.push(child);
  }
  get textContent() {
    return this.text !== undefined ? this.text : this.children.map((c) => c.textContent).join("");
  }
}
const window = {
  VTTCue: vttjs.VTTCue,
  VTTRegion: vttjs.VTTRegion,
  document: {
    createElement: () => new Node(),
    createTextNode: (text) => new Node(text),
    createProcessingInstruction: () => new Node(""),
  },
};

const out = [];
const parser = new vttjs.WebVTT.Parser(window, vttjs.WebVTT.StringDecoder());
parser.oncue = (cue) => {
  const tree = vttjs.WebVTT.convertCueToDOMTree(window, cue.text);
  out.push({
    start: Math.round(cue.startTime * 1000),
    end: Math.round(cue.endTime * 1000),
    text: tree ? tree.textContent : "",
  });
};
parser.onparsingerror = (e) => out.push({ error: e.message });
parser.parse(fs.readFileSync(process.argv[2], "utf8"));
parser.flush();
for (const o of out) process.stdout.write(JSON.stringify(o) + "\n");
