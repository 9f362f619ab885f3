// The seat sheet in Chromium: the teacher opens it from the teacher's page,
// types names or a range of numbers, and prints cards whose QR codes, read
// back from a picture of the printed page with zbarimg, open the browser
// phone of the room under each seat's name, at the address the room's
// phones use for the server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startServer, launchBrowser, logIn, poll, findOnPath } from './harness.mjs';

const ROOM = '2-1';
// how the tablets reach the server, unlike the teacher's 127.0.0.1
const PHONES_HOST = 'kurivo-server.test:8080';
const shots = process.env.KURIVO_SCREENSHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'kurivo-seats-'));

/** The QR codes of the printed page, each text once, sorted. */
async function printedCodes(page, name) {
  await page.emulateMedia({ media: 'print' });
  const file = path.join(shots, name);
  await page.screenshot({ path: file, fullPage: true });
  await page.emulateMedia({ media: 'screen' });
  const zbarimg = findOnPath('zbarimg');
  assert.ok(zbarimg, 'zbarimg not found (Debian package zbar-tools)');
  let out = '';
  try {
    out = execFileSync(zbarimg, ['--quiet', '--raw', '-Sdisable', '-Sqrcode.enable', file], { encoding: 'utf8' });
  } catch (e) {
    // zbarimg exits 4 when it finds no code at all
    out = e.stdout || '';
  }
  return [...new Set(out.split('\n').filter((l) => l !== ''))].sort();
}

test('the seat sheet prints QR codes of the room phone address and each seat', { timeout: 180000 }, async () => {
  const server = await startServer();
  let browser = null;
  try {
    // A phone of the room has polled through the name the class network gives the server.
    await poll(server.base, 'PC2', '127.0.0.2', {}, ROOM, PHONES_HOST);
    browser = await launchBrowser();
    const context = await browser.newContext({ locale: 'ja-JP', viewport: { width: 1000, height: 900 } });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(String(e)));
    page.on('response', (r) => { if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) problems.push(r.status() + ' ' + r.url()); });
    await logIn(page, server.base, ROOM);

    const [sheet] = await Promise.all([context.waitForEvent('page'), page.click('#seatslink')]);
    sheet.on('pageerror', (e) => problems.push(String(e)));
    await sheet.waitForLoadState();
    const phone = `http://${PHONES_HOST}/phone/`;
    assert.equal(await sheet.inputValue('#base'), `http://${PHONES_HOST}/`, 'the phones\' address of the server, not the teacher\'s');

    // Typed names: a repeated one is one card, one the server would refuse is none and is named.
    await sheet.fill('#names', 'PC01\n山田 花子\n\nPC01\nbad#name\n  出席番号7  \n');
    await sheet.click('#seatform button[type=submit]');
    await sheet.waitForLoadState();
    assert.deepEqual(await sheet.locator('.seatcard .name').allInnerTexts(), ['PC01', '出席番号7']);
    const refused = await sheet.locator('#refused').innerText();
    assert.match(refused, /bad#name/);
    assert.match(refused, /山田 花子/, 'a blank within a name is refused, as the webmail page refuses it');
    assert.equal(await sheet.locator('.seatcard svg').count(), 2);
    assert.deepEqual(await printedCodes(sheet, 'seats-typed.png'), [
      `${phone}?room=${ROOM}`,
      `${phone}?room=${ROOM}&name=PC01`,
      `${phone}?room=${ROOM}&name=${encodeURIComponent('出席番号7')}`,
    ].sort());

    // A range of numbers, zero-padded to the widest, on an address the teacher corrected.
    await sheet.fill('#names', '');
    await sheet.fill('#prefix', 'PC');
    await sheet.fill('#from', '1');
    await sheet.fill('#to', '12');
    await sheet.fill('#base', 'http://10.0.0.5:8080');
    await sheet.click('#seatform button[type=submit]');
    await sheet.waitForLoadState();
    const names = Array.from({ length: 12 }, (_, i) => 'PC' + String(i + 1).padStart(2, '0'));
    assert.deepEqual(await sheet.locator('.seatcard .name').allInnerTexts(), names);
    const codes = await printedCodes(sheet, 'seats-range.png');
    assert.deepEqual(codes, [`http://10.0.0.5:8080/phone/?room=${ROOM}`,
      ...names.map((n) => `http://10.0.0.5:8080/phone/?room=${ROOM}&name=${n}`)].sort());

    // The form is not printed, the cards are.
    await sheet.emulateMedia({ media: 'print' });
    assert.equal(await sheet.locator('#seatform').isVisible(), false);
    assert.equal(await sheet.locator('.seatcard').first().isVisible(), true);
    await sheet.emulateMedia({ media: 'screen' });

    // An address that is no web address is not put on a card: the phones' one stands.
    await sheet.fill('#base', 'javascript:alert(1)');
    await sheet.click('#seatform button[type=submit]');
    await sheet.waitForLoadState();
    assert.equal(await sheet.inputValue('#base'), `http://${PHONES_HOST}/`);

    assert.deepEqual(problems, []);
  } finally {
    if (browser) await browser.close();
    await server.stop();
  }
});
