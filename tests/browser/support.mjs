// Shared pieces of the browser suite: the server under test, Debian's Chromium, and a record of
// every script error of every page, frame and pop-up of a browser context.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the suite through scripts/test`);
  return value;
}

// The server that scripts/test started on a fresh site root, and its first administrator.
export const site = {
  get base() { return required('ZV_BROWSER_BASE'); },
  get name() { return process.env.ZV_ADMIN_NAME || 'admin'; },
  get password() { return required('ZV_ADMIN_PASSWORD'); },
  get out() {
    const dir = process.env.ZV_BROWSER_OUT || path.resolve('build/browser');
    mkdirSync(dir, { recursive: true });
    return dir;
  },
};

export async function launch() {
  return chromium.launch({
    executablePath: process.env.ZV_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
}

// A context whose script errors, failed loads and error answers are all kept in `problems`;
// options go to the browser's newContext.
export async function openContext(browser, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 800 }, ...options });
  const problems = [];
  // The browser asks for /favicon.ico on its own; no console page names one.
  const ownRequest = (url) => new URL(url).pathname === '/favicon.ico';
  context.on('console', (msg) => {
    if (msg.type() === 'error' && !ownRequest(msg.location().url)) problems.push(`console error on ${msg.location().url}: ${msg.text()}`);
  });
  context.on('weberror', (err) => problems.push(`script error: ${err.error().message}`));
  context.on('requestfailed', (req) => problems.push(`failed load ${req.url()}: ${req.failure()?.errorText}`));
  context.on('response', (res) => {
    if (res.status() >= 400) problems.push(`answer ${res.status()} for ${res.url()}`);
  });
  return { context, problems };
}

export function assertNoProblems(problems) {
  assert.deepEqual(problems, [], 'the pages reported errors');
}

// A 1 x 1 PNG picture, for uploads.
export const pixelPng = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

// Logs in on the console's login page and waits for the frameset to load.
// Clicks a button whose page closes its own window and waits for the close. The click may still be
// finishing its after-checks when the window goes, which is the success this waits for.
export async function clickToClose(popup, selector) {
  await Promise.all([
    popup.waitForEvent('close'),
    popup.click(selector).catch((error) => {
      if (!popup.isClosed()) throw error;
    }),
  ]);
}

export async function logIn(page, name = site.name, password = site.password) {
  await page.goto(`${site.base}admin_login.asp`);
  await page.fill('input[name=Name]', name);
  await page.fill('input[name=Password]', password);
  await Promise.all([page.waitForURL('**/admin.asp'), page.press('input[name=Password]', 'Enter')]);
  await page.waitForLoadState('load');
}

// The frameset's menu frame.
export const leftFrame = (page) => page.frames().find((f) => f.url().endsWith('admin.asp?Handle=Left'));

// Opens a menu entry in the working area and waits for the page it names.
export async function openFromMenu(page, caption, address) {
  const right = page.frame({ name: 'rightfrm' });
  await Promise.all([right.waitForURL(`**/${address}`), leftFrame(page).click(`#vector a:text-is("${caption}")`)]);
  await right.waitForLoadState('load');
  return right;
}

// The message box as a reader sees it, or null while none is shown.
export async function messageBox(frameOrPage) {
  return frameOrPage.evaluate(() => {
    const box = document.getElementById('jsnx_msgbox');
    if (!box || box.style.display === 'none') return null;
    return {
      kind: box.getAttribute('kind'),
      title: document.getElementById('jsnx_msgbox_title').textContent,
      text: document.getElementById('jsnx_msgbox_text').textContent,
      button: document.getElementById('jsnx_msgbox_ok').value,
    };
  });
}

export async function waitForMessageBox(frameOrPage) {
  await frameOrPage.waitForFunction(() => {
    const box = document.getElementById('jsnx_msgbox');
    return box && box.style.display !== 'none';
  });
  return messageBox(frameOrPage);
}

// Text as the GB2312 bytes that the console's pages are sent in (GBK, as browsers read GB2312).
let gbkBytes = null;
export function gb2312(text) {
  if (!gbkBytes) {
    gbkBytes = new Map();
    const decoder = new TextDecoder('gbk');
    for (let lead = 0x81; lead <= 0xfe; lead++) {
      for (let trail = 0x40; trail <= 0xfe; trail++) {
        if (trail === 0x7f) continue;
        const char = decoder.decode(Uint8Array.of(lead, trail));
        if (char.length === 1 && char !== '\ufffd' && !gbkBytes.has(char)) gbkBytes.set(char, [lead, trail]);
      }
    }
  }
  const bytes = [];
  for (const char of text) {
    const code = char.codePointAt(0);
    if (code < 0x80) bytes.push(code);
    else if (gbkBytes.has(char)) bytes.push(...gbkBytes.get(char));
    else throw new Error(`no GB2312 form for ${char}`);
  }
  return Buffer.from(bytes);
}
