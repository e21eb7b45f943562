// The site settings page as an administrator uses it: its six tabs, the general settings saved
// from the browser with the answer in the message box, and the front site's home page showing
// the new site name at once, though it had been stored with the old one.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, launch, messageBox, openContext, site, waitForMessageBox, logIn } from './support.mjs';

// The front home page as a visitor's browser shows it, in a context of its own.
async function homePageText(browser) {
  const visitor = await browser.newContext();
  try {
    const page = await visitor.newPage();
    const answer = await page.goto(site.base);
    assert.equal(answer.status(), 200);
    return await page.evaluate(() => document.documentElement.textContent);
  } finally {
    await visitor.close();
  }
}

describe('site settings in the browser', () => {
  let browser;
  let problems;
  let page;

  before(async () => {
    browser = await launch();
    let context;
    ({ context, problems } = await openContext(browser));
    context.on('page', (opened) => opened.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`)));
    page = await context.newPage();
    await logIn(page);
  });

  after(async () => {
    await browser?.close();
  });

  it('opens on the form that Option names and switches forms by its tabs', async () => {
    await page.goto(`${site.base}admin_base.asp?Option=4`);
    const visible = () => page.evaluate(() => [0, 1, 2, 3, 4, 5]
      .filter((n) => document.getElementById(`child_${n}`).style.display !== 'none'));
    assert.deepEqual(await visible(), [4]);
    assert.equal(await page.locator('#jsnx_tabs .jsnxTab').count(), 6);
    await page.click('#jsnx_tabs .jsnxTab >> nth=0');
    assert.deepEqual(await visible(), [0]);
    assert.equal(await page.inputValue('#frmMain_0 input[name=SiteName]'), '我的WAP站');
    await page.screenshot({ path: path.join(site.out, 'settings.png'), fullPage: true });
    assertNoProblems(problems);
  });

  it('switches a plug-in\'s fields with it and clears a kind of stored pages', async () => {
    await page.goto(`${site.base}admin_base.asp?Option=2`);
    const title = page.locator('#frmMain_2 input[name=QueryTitle]');
    assert.equal(await title.isDisabled(), false);
    await page.click('#frmMain_2 input[name=IsQuery]');
    assert.equal(await title.isDisabled(), true);
    assert.equal(await page.locator('#frmMain_2 input[name=QueryDepth]').isDisabled(), true);
    await page.click('#frmMain_2 input[name=IsQuery]');
    assert.equal(await title.isDisabled(), false);

    await page.click('#jsnx_tabs .jsnxTab >> nth=0');
    await page.click('#frmMain_0 input[onclick="delCache(\'staple\')"]');
    assert.deepEqual(await waitForMessageBox(page), { kind: 'hint', title: 'Zavio', text: '栏目缓存已清除', button: '确定' });
    await page.click('#jsnx_msgbox_ok');
    assertNoProblems(problems);
  });

  it('keeps the address and handset lists as edited, every entry posted', async () => {
    await page.goto(`${site.base}admin_base.asp?Option=4`);
    await page.selectOption('#frmMain_4 select[name=IPRule]', '1');
    assert.equal(await page.locator('#IP_DIV0').isVisible(), true);
    assert.equal(await page.locator('#IP_DIV1').isVisible(), false);
    for (const entry of ['10.0.0.1', '192.168.*.*', '172.16.0.9']) {
      await page.fill('#frmMain_4 input[name=IP0]', entry);
      await page.click('#IP_DIV0 input[value="添  加"]');
    }
    // A mistyped address is refused in the message box and not listed.
    await page.fill('#frmMain_4 input[name=IP0]', '10.*.0.1');
    await page.click('#IP_DIV0 input[value="添  加"]');
    assert.equal((await waitForMessageBox(page)).kind, 'warning');
    await page.click('#jsnx_msgbox_ok');
    await page.selectOption('#frmMain_4 select[name=IPRule0]', '172.16.0.9');
    await page.click('#IP_delbtn0');
    assert.equal(await page.locator('#IP_delbtn0').isDisabled(), true);

    const [posted] = await Promise.all([page.waitForResponse((r) => r.request().method() === 'POST'),
      page.click('#frmMain_4 input[value="保存配置"]')]);
    assert.equal(posted.status(), 200);
    await page.waitForLoadState('load');
    assert.equal((await waitForMessageBox(page)).text, 'IP访问规则保存成功');
    await Promise.all([page.waitForEvent('load'), page.click('#jsnx_msgbox_ok')]);
    const listed = () => page.evaluate((name) => Array.from(document.querySelector(`select[name=${name}]`).options)
      .map((o) => o.value), 'IPRule0');
    assert.deepEqual(await listed(), ['10.0.0.1', '192.168.*.*']);
    assert.equal(await page.locator('#IP_DIV0').isVisible(), true);

    // The rule goes again, so that the site stays open to every visitor.
    await page.selectOption('#frmMain_4 select[name=IPRule0]', ['10.0.0.1', '192.168.*.*']);
    await page.click('#IP_delbtn0');
    await page.selectOption('#frmMain_4 select[name=IPRule]', '0');
    await Promise.all([page.waitForResponse((r) => r.request().method() === 'POST'),
      page.click('#frmMain_4 input[value="保存配置"]')]);
    await page.waitForLoadState('load');
    assert.equal((await waitForMessageBox(page)).text, 'IP访问规则保存成功');
    await Promise.all([page.waitForEvent('load'), page.click('#jsnx_msgbox_ok')]);
    assert.deepEqual(await listed(), []);
    assert.equal(await page.locator('#IP_DIV0').isVisible(), false);

    // Handsets no visitor of this suite uses.
    await page.click('#jsnx_tabs .jsnxTab >> nth=5');
    for (const entry of ['M3Gate', 'OldEmulator']) {
      await page.fill('#frmMain_5 input[name=UA]', entry);
      await page.click('#frmMain_5 input[value="添  加"]');
    }
    await Promise.all([page.waitForResponse((r) => r.request().method() === 'POST'),
      page.click('#frmMain_5 input[value="保存配置"]')]);
    await page.waitForLoadState('load');
    assert.equal((await waitForMessageBox(page)).text, '用户终端规则保存成功');
    await Promise.all([page.waitForEvent('load'), page.click('#jsnx_msgbox_ok')]);
    assert.deepEqual(await page.evaluate(() => Array.from(document.querySelector('select[name=UARule]').options)
      .map((o) => o.value)), ['M3Gate', 'OldEmulator']);
    assertNoProblems(problems);
  });

  it('shows an uploaded logo in the preview box and removes it with its icons', async () => {
    // A 1 x 1 PNG.
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
    await page.goto(`${site.base}admin_base.asp?Option=0`);
    assert.equal(await page.locator('#ID_SITELOGO_IMG').count(), 0);
    await page.setInputFiles('#frmMain_0 input[name=SiteLogo]', { name: 'logo.png', mimeType: 'image/png', buffer: png });
    await Promise.all([page.waitForResponse((r) => r.request().method() === 'POST'),
      page.click('#frmMain_0 input[value="保存配置"]')]);
    await page.waitForLoadState('load');
    assert.equal((await waitForMessageBox(page)).text, '基本配置保存成功');
    await Promise.all([page.waitForEvent('load'), page.click('#jsnx_msgbox_ok')]);

    await page.click('#ID_SITELOGO_IMG');
    const preview = page.locator('#zv_imagebox img');
    await preview.waitFor();
    assert.ok(await preview.evaluate((img) => img.complete && img.naturalWidth === 1), 'the logo is shown');
    await page.click('#zv_imagebox input[type=button]');

    await page.click('#ID_SITELOGO_BTN');
    assert.deepEqual(await waitForMessageBox(page), { kind: 'hint', title: 'Zavio', text: '站点LOGO已删除', button: '确定' });
    await page.click('#jsnx_msgbox_ok');
    assert.equal(await page.locator('#ID_SITELOGO_IMG, #ID_SITELOGO_BTN').count(), 0);
    assert.equal((await page.request.get(`${site.base}images/logo.png`)).status(), 404);
    await page.reload();
    assert.equal(await page.locator('#ID_SITELOGO_IMG').count(), 0);
    assertNoProblems(problems);
  });

  it('saves a new site name, answers in the message box and the home page shows it', async () => {
    // The home page is stored with the old name first, so that the save must drop it.
    assert.match(await homePageText(browser), /我的WAP站/);

    const name = '掌上新站';
    await page.goto(`${site.base}admin_base.asp?Option=0`);
    await page.fill('#frmMain_0 input[name=SiteName]', name);
    const [posted] = await Promise.all([page.waitForResponse((r) => r.request().method() === 'POST'),
      page.click('#frmMain_0 input[value="保存配置"]')]);
    assert.equal(posted.status(), 200);
    await page.waitForLoadState('load');
    const box = await waitForMessageBox(page);
    assert.deepEqual(box, { kind: 'hint', title: 'Zavio', text: '基本配置保存成功', button: '确定' });
    await page.screenshot({ path: path.join(site.out, 'settings-saved.png') });

    // Accepting the message leads back to the form just saved, which shows the new name.
    await Promise.all([page.waitForEvent('load'), page.click('#jsnx_msgbox_ok')]);
    assert.equal(await messageBox(page), null);
    assert.equal(await page.inputValue('#frmMain_0 input[name=SiteName]'), name);

    const home = await homePageText(browser);
    assert.match(home, new RegExp(name));
    assert.doesNotMatch(home, /我的WAP站/);
    assertNoProblems(problems);
  });
});
