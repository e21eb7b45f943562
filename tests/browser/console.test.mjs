// The console as an administrator meets it: the login page, the frameset with its title bar,
// navigation column, working area and footer, the menu, the About and report windows, and the
// log-out, all served by the real server on a fresh site root.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, launch, messageBox, openContext, site, waitForMessageBox, clickToClose } from './support.mjs';

// The console pages that the menu must lead to, by the address its entries open.
const consolePages = [
  'admin_base.asp?option=0', 'admin_base.asp?option=1', 'admin_base.asp?option=2',
  'admin_base.asp?option=3', 'admin_base.asp?option=4', 'admin_base.asp?option=5',
  'admin_manager.asp', 'admin_staple.asp', 'admin_content.asp', 'admin_matter.asp',
  'admin_templet.asp', 'admin_user.asp', 'admin_ua.asp', 'admin_trade.asp', 'admin_ads.asp',
  'admin_coop.asp',
];

async function logIn(page, password) {
  await page.goto(`${site.base}admin_login.asp`);
  await page.fill('input[name=Name]', site.name);
  await page.fill('input[name=Password]', password);
  await page.press('input[name=Password]', 'Enter');
}

// Every picture of the frame is there and decoded (a missing skin image shows as a broken one).
async function brokenImages(frame) {
  return frame.evaluate(() => Array.from(document.images)
    .filter((img) => !img.complete || img.naturalWidth === 0)
    .map((img) => img.getAttribute('src')));
}

describe('console in the browser', () => {
  let browser;
  let context;
  let problems;
  let page;

  before(async () => {
    browser = await launch();
    ({ context, problems } = await openContext(browser));
    context.on('page', (opened) => opened.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`)));
    page = await context.newPage();
  });

  after(async () => {
    await browser?.close();
  });

  it('refuses a wrong password with a warning in the message box', async () => {
    await page.goto(`${site.base}admin_login.asp`);
    assert.equal(await page.evaluate(() => document.compatMode), 'BackCompat');
    assert.equal(await page.evaluate(() => document.characterSet), 'GBK');
    await logIn(page, `${site.password}-wrong`);
    const box = await waitForMessageBox(page);
    assert.equal(box.kind, 'warning');
    assert.match(box.text, /[\u4e00-\u9fff]/, 'a refusal in Chinese');
    assert.equal(box.button, '确定');
    await page.screenshot({ path: path.join(site.out, 'login.png') });
    await page.click('#jsnx_msgbox_ok');
    assert.equal(await messageBox(page), null);
    assert.equal(await page.locator('input[name=Password]').count(), 1, 'the login form again');
    assertNoProblems(problems);
  });

  it('logs in and shows the frameset with every frame loaded and no script error', async () => {
    await logIn(page, site.password);
    await page.waitForURL('**/admin.asp');
    await page.waitForLoadState('load');

    const frameAt = (suffix) => page.frames().find((f) => f.url().endsWith(suffix));
    const frames = {
      head: frameAt('admin.asp?Handle=Head'),
      left: frameAt('admin.asp?Handle=Left'),
      right: page.frame({ name: 'rightfrm' }),
      foot: frameAt('admin.asp?Handle=Foot'),
    };
    for (const [name, frame] of Object.entries(frames)) assert.ok(frame, `the ${name} frame is there`);
    assert.ok(frames.right.url().endsWith('admin_base.asp?option=0'));
    for (const frame of [page.mainFrame(), ...Object.values(frames)]) {
      assert.equal(await frame.evaluate(() => document.readyState), 'complete', frame.url());
      assert.equal(await frame.evaluate(() => document.compatMode), 'BackCompat', frame.url());
      assert.deepEqual(await brokenImages(frame), [], `pictures of ${frame.url()}`);
    }
    assert.equal(await page.evaluate(() => document.getElementsByName('mainfrm')[0].cols), '150,*');
    assert.match(await frames.head.locator('tr.winHead td').first().textContent(),
      new RegExp(` - ${site.name}，您好！欢迎登录后台管理$`));

    await page.screenshot({ path: path.join(site.out, 'frameset.png') });
    assertNoProblems(problems);
  });

  it('draws the menu with an entry for every console page, opened in the working area', async () => {
    const left = page.frames().find((f) => f.url().endsWith('admin.asp?Handle=Left'));
    const entries = await left.evaluate(() => Array.from(document.querySelectorAll('#vector a.menuItem'))
      .map((a) => ({ caption: a.textContent, href: a.getAttribute('href'), target: a.target })));
    const linked = entries.filter((e) => e.target);
    for (const e of linked) assert.equal(e.target, 'rightfrm', e.caption);
    for (const address of consolePages) {
      assert.ok(linked.some((e) => e.href.startsWith(address)), `an entry for ${address}`);
    }
    // The frame page's own five entries went into the groups it named.
    const groups = await left.evaluate(() => fid.map((g) => [g.caption, g.items.map((i) => i.caption)]));
    assert.ok(groups[0][1].includes('UA管理'));
    assert.ok(groups[4][1].includes('MISC下载统计'));
    assert.deepEqual(groups[5][1].slice(-3), ['订单管理', '广告管理', '合作管理']);
    for (const [caption] of groups) assert.ok(caption, 'every group has a caption');
    assert.equal(await left.evaluate(() => seq), await left.evaluate(() => menu.items.length));

    const right = page.frame({ name: 'rightfrm' });
    await Promise.all([right.waitForURL('**/admin_manager.asp?Option=0'), left.click('#vector a:text-is("管理员列表")')]);
    assert.equal(await right.evaluate(() => document.readyState), 'complete');
    await Promise.all([right.waitForURL('**/admin_ua.asp'), left.click('#vector a:text-is("UA管理")')]);
    assertNoProblems(problems);
  });

  it('folds the navigation column to a strip and unfolds it', async () => {
    const left = page.frames().find((f) => f.url().endsWith('admin.asp?Handle=Left'));
    const cols = () => page.evaluate(() => document.getElementsByName('mainfrm')[0].cols);
    await left.click('#nav0 td.winNav1');
    assert.equal(await cols(), '24,*');
    assert.equal(await left.locator('#nav1').isVisible(), true);
    assert.equal(await left.locator('#nav0').isVisible(), false);
    assert.equal(await left.locator('#menu').isVisible(), false);
    await left.click('#nav1 td.winNav2');
    assert.equal(await cols(), '150,*');
    assert.equal(await left.locator('#menu').isVisible(), true);
    assert.equal(await left.locator('#nav1').isVisible(), false);
    assertNoProblems(problems);
  });

  it('opens the About window and a report window of their own', async () => {
    const left = page.frames().find((f) => f.url().endsWith('admin.asp?Handle=Left'));
    const [about] = await Promise.all([context.waitForEvent('page'), left.click('#vector a:text-is("关于")')]);
    await about.waitForLoadState('load');
    assert.ok(about.url().endsWith('admin.asp?Handle=About'));
    assert.equal(await about.title(), '关于 Zavio');
    assert.deepEqual(await brokenImages(about.mainFrame()), []);
    assert.deepEqual(await about.evaluate(() => [document.images[0].getAttribute('src'), document.images[0].naturalWidth > 0]),
      ['images/Zavio.gif', true]);
    await about.screenshot({ path: path.join(site.out, 'about.png') });
    await clickToClose(about, 'input[value="确  定"]');

    const [report] = await Promise.all([context.waitForEvent('page'), left.click('#vector a:text-is("MISC下载统计")')]);
    await report.waitForLoadState('load');
    assert.ok(report.url().endsWith('admin_record.asp?Handle=MISC'));
    await report.close();
    assertNoProblems(problems);
  });

  it('logs out to the login page, after which the console needs a login again', async () => {
    const left = page.frames().find((f) => f.url().endsWith('admin.asp?Handle=Left'));
    await Promise.all([page.waitForURL('**/admin_login.asp*'), left.click('#vector a:text-is("退出登录")')]);
    await page.goto(`${site.base}admin.asp`);
    assert.match(page.url(), /admin_login\.asp/);
    assert.equal(await page.locator('input[name=Password]').count(), 1);
    assertNoProblems(problems);
  });
});
