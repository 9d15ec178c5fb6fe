// The log monitor's web page: one HTML file with its script, served at / by MonitorServer. It
// polls the JSON API and posts the control requests as application/json.

#include "MonitorServer.h"

namespace hostdev {

// Returns the whole page, markup, style and script, as one string literal that lives as long as
// the program, so the caller must not free it. In the browser, poll fetches the lines after the
// last number seen, then the host list, and stores both in shared script variables. render and
// renderClients redraw from those variables, as do a click on a host and typing in the search box,
// without asking the server again. poll sets its next timer only when both requests have ended or
// failed, so two polls never overlap and an unreachable monitor is tried again. control posts the
// forms.
const char* MonitorPageHtml() {
    // The text must not contain the raw string's closing delimiter. In the script, selected 0
    // means all hosts, so a host number must not be 0; with none selected, control addresses the
    // last host listed. The page keeps the newest 20000 lines: with 19990 held and 25 arriving,
    // the oldest 15 go. render measures the scroll position before it empties the box, and follows
    // new lines only if the reader was within 4 pixels of the end. Host names and log text are set
    // through textContent, so markup in them is shown as text and not interpreted.
    return R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>hostdev monitor</title>
<style>
  body { font-family: sans-serif; margin: 0; display: flex; height: 100vh; }
  #side { width: 22em; border-right: 1px solid #ccc; padding: 0.5em; overflow-y: auto; }
  #main { flex: 1; display: flex; flex-direction: column; min-width: 0; }
  #bar { padding: 0.5em; border-bottom: 1px solid #ccc; }
  #lines { flex: 1; overflow-y: auto; font-family: monospace; font-size: 12px; padding: 0.5em;
           white-space: pre-wrap; }
  .client { padding: 0.3em; cursor: pointer; border-radius: 3px; }
  .client.selected { background: #def; }
  .client.gone { color: #999; }
  .Warning { color: #a60; } .Error, .error { color: #c00; } .meta { color: #07a; }
  textarea, input[type=text] { width: 100%; box-sizing: border-box; }
  h3 { margin: 0.6em 0 0.3em; font-size: 1em; }
</style>
</head>
<body>
<div id="side">
  <h3>Hosts</h3>
  <div id="clients">no hosts yet</div>
  <h3>Flow</h3>
  <div id="flow">-</div>
  <h3>Filter keys (one per line)</h3>
  <textarea id="filter-keys" rows="4"></textarea>
  <button id="filter-send">Send filter</button>
  <h3>Debug path</h3>
  <input type="text" id="debug-path" placeholder="/path/to/folder">
  <button id="debug-send">Send debug path</button>
  <div id="status"></div>
</div>
<div id="main">
  <div id="bar"><input type="text" id="search" placeholder="search the lines"></div>
  <div id="lines"></div>
</div>
<script>
"use strict";
let selected = 0, last = 0, clients = [];
const lines = [];
const el = (id) => document.getElementById(id);

function describe(line) {
  switch (line.kind) {
    case "log": return line.time + " " + line.level + " " + line.tag + ": " + line.msg;
    case "flow": return "flow up " + line.up + " down " + line.down;
    case "name": return "name " + line.name;
    case "connect": return "connected from " + line.address;
    case "disconnect": return "disconnected";
    default: return "error: " + line.error;
  }
}

function render() {
  const query = el("search").value.toLowerCase();
  const box = el("lines");
  const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
  box.textContent = "";
  for (const line of lines) {
    if (selected && line.client !== selected) continue;
    const text = "[" + line.client + "] " + describe(line);
    if (query && !text.toLowerCase().includes(query)) continue;
    const div = document.createElement("div");
    div.className = "line " + (line.kind === "log" ? line.level : line.kind === "error" ? "error" : "meta");
    div.textContent = text;
    box.appendChild(div);
  }
  if (atEnd) box.scrollTop = box.scrollHeight;
}

function renderClients() {
  const box = el("clients");
  box.textContent = clients.length ? "" : "no hosts yet";
  for (const c of clients) {
    const div = document.createElement("div");
    div.className = "client" + (c.id === selected ? " selected" : "") + (c.connected ? "" : " gone");
    div.dataset.id = c.id;
    div.textContent = "#" + c.id + " " + (c.name || "(no name)") + " " + c.address +
        " - " + c.records + " records" + (c.connected ? "" : " (gone)");
    div.onclick = () => { selected = selected === c.id ? 0 : c.id; renderClients(); render(); };
    box.appendChild(div);
  }
  const c = clients.find((x) => x.id === selected);
  el("flow").textContent = c ? ("up " + c.up + " B/s, down " + c.down + " B/s, " + c.flows +
                                " reports") : "select a host";
}

async function poll() {
  try {
    const answer = await (await fetch("/api/lines?after=" + last)).json();
    if (answer.lines.length) {
      lines.push(...answer.lines);
      if (lines.length > 20000) lines.splice(0, lines.length - 20000);
      last = answer.last;
      render();
    }
    clients = await (await fetch("/api/clients")).json();
    if (!selected && clients.length === 1) selected = clients[0].id;
    renderClients();
  } catch (e) {
    el("status").textContent = "monitor unreachable: " + e;
  }
  setTimeout(poll, answerDelay());
}
const answerDelay = () => 300;

async function control(what, body) {
  const target = selected || (clients.length ? clients[clients.length - 1].id : 0);
  if (!target) { el("status").textContent = "no host selected"; return; }
  const response = await fetch("/api/clients/" + target + "/" + what, {
    method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify(body)});
  const answer = await response.json();
  el("status").textContent = answer.ok ? (what + " sent to #" + target) : ("error: " + answer.error);
}

el("filter-send").onclick = () => control("filter", {keys: el("filter-keys").value});
el("debug-send").onclick = () => control("debugpath", {debugPath: el("debug-path").value});
el("search").oninput = render;
poll();
</script>
</body>
</html>
)html";
}

}  // namespace hostdev
