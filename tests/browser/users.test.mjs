// The member page as an administrator meets it, with a member who registered on the front site:
// the administrator finds him, makes him a VIP, opens his record and the statistics, sends every
// member a system message, and the member reads it in his message box; then the handset models
// are added, changed and removed on their page. Real server, fresh site root.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  assertNoProblems, launch, logIn, openContext, openFromMenu, site, waitForMessageBox,
} from './support.mjs';

const member = { nick: '小王', mobile: '13912345678', password: 'member-pass' };
const message = { title: '周末活动通知', content: '本周六全站图片免费下载' };

// Clicks a button of the box over the page.
async function inBox(frame, label) {
  await frame.click(`#jsnx_formbox input[type=button][value="${label}"]`);
}

async function acceptMessage(frame, kind, text) {
  const box = await waitForMessageBox(frame);
  assert.deepEqual([box.kind, box.text], [kind, text]);
  await frame.click('#jsnx_msgbox_ok');
}

describe('members in the browser', () => {
  let browser;
  let admin;
  let problems;
  let visitor;
  let visitorProblems;
  let page;
  let phone;

  before(async () => {
    browser = await launch();
    ({ context: admin, problems } = await openContext(browser));
    admin.on('page', (opened) => opened.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`)));
    page = await admin.newPage();
    await logIn(page);
    // The member browses in a browser of his own.
    ({ context: visitor, problems: visitorProblems } = await openContext(browser));
    phone = await visitor.newPage();
  });

  after(async () => {
    await browser?.close();
  });

  // The front pages name the site's own pictures (images/*.gif: themes, back links, the
  // message box's icons), which a fresh site does not ship; every other answer and every script
  // must be sound.
  const frontProblems = () => visitorProblems.filter((p) => !/\/images\/[\w-]+\.gif\b/.test(p));

  it('registers a member on the front site', async () => {
    await phone.goto(`${site.base}register.asp`);
    await phone.fill('input[name=Nick]', member.nick);
    await phone.fill('input[name=Mobile]', member.mobile);
    await phone.fill('input[name=Passwd]', member.password);
    await Promise.all([phone.waitForNavigation(), phone.click('input[type=submit]')]);
    assert.match(await phone.locator('body').innerText(), new RegExp(`注册成功，欢迎您，${member.nick}`));
    assertNoProblems(frontProblems());
  });

  it('finds him, makes him a VIP and shows his record and the statistics', async () => {
    const right = await openFromMenu(page, '用户管理', 'admin_user.asp');
    const rows = right.locator('#_list_ tr.winT1');
    await rows.first().waitFor();
    assert.equal(await right.locator('#jsnx_tabs .jsnxTabOn').textContent(), '所有用户');

    await right.fill('#_list_ input[name=Keyword]', member.nick);
    await right.click('#_list_ input[value="搜索"]');
    await right.waitForFunction(() => document.querySelectorAll('#_list_ tr.winT1').length === 1);
    const row = rows.first();
    assert.equal(await row.locator('td').nth(1).innerText(), member.nick);
    assert.equal(await row.locator('td').nth(2).innerText(), member.mobile);
    assert.equal(await row.locator('td').nth(3).innerText(), '注册用户');
    const userId = await row.locator('input[name=UserId]').getAttribute('value');

    await row.locator('input[name=UserId]').check();
    await right.click('#_list_ input[value="移动"]');
    await right.selectOption('#jsnx_formbox select[name=Status]', '99999');
    await inBox(right, '确  定');
    await acceptMessage(right, 'hint', '用户类型已经修改');
    await right.waitForFunction(() => /VIP 用户/.test(document.querySelector('#_list_ tr.winT1')?.innerText || ''));
    assert.equal(await rows.count(), 1, 'the search is kept after the change');

    // The level filter keeps the search: no blocked member of that nick, and he among the VIPs.
    await right.selectOption('select[name=Parent]', '9');
    await right.waitForFunction(() => /尚无任何用户/.test(document.getElementById('_list_').innerText));
    await right.selectOption('select[name=Parent]', '99999');
    await right.waitForFunction(() => document.querySelectorAll('#_list_ tr.winT1').length === 1);
    assert.equal(await rows.first().locator('input[name=UserId]').getAttribute('value'), userId);

    const [record] = await Promise.all([admin.waitForEvent('page'),
      rows.first().locator('select.sel').selectOption('1')]);
    await record.waitForLoadState('load');
    assert.match(await record.title(), / - 用户详情$/);
    const detail = await record.locator('table').innerText();
    assert.match(detail, new RegExp(`用户昵称\\s+${member.nick}`));
    assert.match(detail, new RegExp(`用户ID\\s+${userId}`));
    assert.match(detail, /注册时间\s+\d{4}-\d\d-\d\d \d\d:\d\d:\d\d/);
    await Promise.all([record.waitForEvent('close'), record.click('input[value="关闭窗口"]')]);

    const [statistics] = await Promise.all([admin.waitForEvent('page'), right.click('#user_statistics')]);
    await statistics.waitForLoadState('load');
    assert.match(await statistics.title(), / - 用户统计$/);
    assert.match(await statistics.locator('table').innerText(), /所有注册用户\s+\d+/);
    await statistics.screenshot({ path: path.join(site.out, 'user-statistics.png') });
    await statistics.close();
    await right.locator('body').screenshot({ path: path.join(site.out, 'users.png') });
    assertNoProblems(problems);
  });

  it('sends a system message that the member reads in his message box', async () => {
    const right = page.frame({ name: 'rightfrm' });
    await right.click('#_list_ input[value="发送系统消息"]');
    // A title alone is not sent.
    await right.fill('#jsnx_formbox input[name=Title]', message.title);
    await inBox(right, '发  送');
    await acceptMessage(right, 'warning', '请输入内容');
    await right.fill('#jsnx_formbox textarea[name=Content]', message.content);
    await inBox(right, '发  送');
    await acceptMessage(right, 'hint', '系统消息已经发送');
    assert.equal(await right.locator('#jsnx_formbox').count(), 0);
    assertNoProblems(problems);

    await phone.goto(`${site.base}msgbox.asp`);
    const link = phone.locator('a', { hasText: '系统消息(1)' });
    assert.equal(await link.count(), 1, await phone.locator('body').innerText());
    await Promise.all([phone.waitForNavigation(), link.click()]);
    const entry = phone.locator('a', { hasText: `1.${message.title}` });
    assert.equal(await entry.count(), 1, await phone.locator('body').innerText());
    await Promise.all([phone.waitForNavigation(), entry.click()]);
    const text = await phone.locator('body').innerText();
    assert.match(text, /\[系统消息\]/);
    assert.match(text, new RegExp(`标题：${message.title}`));
    assert.match(text, new RegExp(`消息：${message.content}`));
    await phone.screenshot({ path: path.join(site.out, 'member-system-message.png') });
    assertNoProblems(frontProblems());
  });

  it('adds, changes and removes a handset model', async () => {
    const right = await openFromMenu(page, 'UA管理', 'admin_ua.asp');
    await right.waitForFunction(() => /尚无任何UA/.test(document.getElementById('_list_').innerText));
    await right.click('#_list_ input[value="新增"]');
    await right.fill('#jsnx_formbox input[name=MobileType]', '诺基亚');
    await inBox(right, '确  定');
    await acceptMessage(right, 'warning', '请输入手机型号');
    await right.fill('#jsnx_formbox input[name=MobileFace]', 'N73');
    await right.fill('#jsnx_formbox input[name=ImageWidth]', '240');
    await right.fill('#jsnx_formbox input[name=ImageHeight]', '320');
    await inBox(right, '确  定');
    const row = right.locator('#_list_ tr.winT1');
    await row.first().waitFor();
    assert.deepEqual(await row.first().locator('td').allInnerTexts().then((t) => t.slice(1, 4)), ['诺基亚', 'N73', '240x320']);

    await row.first().locator('select.sel').selectOption('1');
    await right.locator('#frmTemplet').waitFor();
    assert.equal(await right.inputValue('#frmTemplet input[name=MobileFace]'), 'N73');
    await right.fill('#frmTemplet input[name=ImageHeight]', '416');
    await right.click('#frmTemplet input[name=Accept]');
    await right.waitForFunction(() => /240x416/.test(document.getElementById('_list_').innerText));
    assert.equal(await right.locator('#jsnx_formbox').count(), 0);

    await row.first().locator('select.sel').selectOption('2');
    await right.click('#jsnx_msgbox_ok');
    await right.waitForFunction(() => /尚无任何UA/.test(document.getElementById('_list_').innerText));
    assertNoProblems(problems);
  });
});
