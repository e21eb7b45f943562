// The administrators page as a super administrator and a new administrator meet it: a group
// made in its pop-up, the disk-usage pop-up, an administrator added to that group, then his own
// login and his password change, all against the real server on a fresh site root.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  assertNoProblems, launch, leftFrame, logIn, openContext, openFromMenu, site, waitForMessageBox,
} from './support.mjs';

const newcomer = { name: '小李', password: 'first-Pass', changed: 'second-Pass' };
const groupName = '编辑组';

async function logOut(page) {
  await Promise.all([page.waitForURL('**/admin_login.asp*'), leftFrame(page).click('#vector a:text-is("退出登录")')]);
}

describe('administrators page in the browser', () => {
  let browser;
  let context;
  let problems;
  let page;

  before(async () => {
    browser = await launch();
    ({ context, problems } = await openContext(browser));
    context.on('page', (opened) => opened.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`)));
    page = await context.newPage();
    await logIn(page, site.name, site.password);
  });

  after(async () => {
    await browser?.close();
  });

  it('makes a group in its pop-up, and the group list shows it', async () => {
    const right = await openFromMenu(page, '管理员分组', 'admin_manager.asp?Option=1');
    assert.equal(await right.locator('#child_1').isVisible(), true);
    assert.equal(await right.locator('#jsnx_tabs .jsnxTabOn').textContent(), '管理员分组');

    const [popup] = await Promise.all([context.waitForEvent('page'), right.click('#frmMain_1 input[value="新建"]')]);
    await popup.waitForLoadState('load');
    assert.match(await popup.title(), / - 新建管理员分组$/);
    await popup.fill('input[name=Name]', groupName);
    await popup.fill('textarea[name=Intro]', '改稿\n排版');
    // The all-keys switch ticks and locks every box; cleared, it gives them back.
    await popup.check('input[name=Grant]');
    assert.equal(await popup.locator('input[name=ConfigWeb]').isDisabled(), true);
    await popup.uncheck('input[name=Grant]');
    assert.equal(await popup.locator('input[name=ConfigWeb]').isChecked(), false);
    await popup.check('input[name=ChangePassword]');
    await popup.screenshot({ path: path.join(site.out, 'group.png'), fullPage: true });
    await popup.click('input[name=SubmitButton]');
    const box = await waitForMessageBox(popup);
    assert.deepEqual([box.kind, box.text], ['hint', '管理员分组添加成功']);
    // Accepting reloads the page that opened the pop-up.
    await Promise.all([right.waitForNavigation(), popup.click('#jsnx_msgbox_ok')]);
    assert.equal(await popup.locator('input[name=Name]').inputValue(), '', 'the form was reset');
    await Promise.all([popup.waitForEvent('close'), popup.click('input[value="关闭窗口"]')]);

    const row = right.locator('#frmMain_1 tr.winT1', { hasText: groupName });
    assert.equal(await row.count(), 1);
    assert.equal(await row.locator('td').nth(2).innerText(), '改稿\n排版');
    assertNoProblems(problems);
  });

  it('shows the disk usage of the site in a pop-up', async () => {
    const [popup] = await Promise.all([context.waitForEvent('page'), leftFrame(page).click('#vector a:text-is("空间使用")')]);
    await popup.waitForLoadState('load');
    assert.ok(popup.url().endsWith('admin_manager.asp?Handle=Space'));
    const cells = await popup.locator('tr.winT1 td').allInnerTexts();
    assert.deepEqual([cells[0], cells[2], cells[4]], ['文件夹数', '文件数', '占用空间']);
    assert.ok(Number(cells[1]) > 0 && Number(cells[3]) > 0, cells.join(' '));
    assert.match(cells[5], /^\d+(\.\d)? MB$/);
    await popup.screenshot({ path: path.join(site.out, 'space.png') });
    await Promise.all([popup.waitForEvent('close'), popup.click('input[value="关闭窗口"]')]);
    assertNoProblems(problems);
  });

  it('adds an administrator to the group and lists him', async () => {
    const right = await openFromMenu(page, '添加管理员', 'admin_manager.asp?Option=2');
    const form = right.locator('#frmMain_2');
    await form.locator('input[name=Name]').fill(newcomer.name);
    await form.locator('input[name=Passwd]').fill(newcomer.password);
    await form.locator('input[name=CfmPwd]').fill(`${newcomer.password}x`);
    await form.locator('input[name=SubmitButton]').click();
    let box = await waitForMessageBox(right);
    assert.deepEqual([box.kind, box.text], ['warning', '管理员密码与确认密码不符']);
    await right.click('#jsnx_msgbox_ok');
    assert.equal(await form.locator('input[name=SubmitButton]').isEnabled(), true, 'the answer gave the button back');

    await form.locator('input[name=CfmPwd]').fill(newcomer.password);
    await form.locator('select[name=Group]').selectOption({ label: groupName });
    await form.locator('input[name=SubmitButton]').click();
    box = await waitForMessageBox(right);
    assert.deepEqual([box.kind, box.text], ['hint', '管理员添加成功']);
    await Promise.all([right.waitForURL('**/admin_manager.asp?Option=0'), right.click('#jsnx_msgbox_ok')]);
    await right.waitForLoadState('load');
    const row = right.locator('#frmMain_0 tr.winT1', { hasText: newcomer.name });
    assert.deepEqual((await row.locator('td').allInnerTexts()).slice(1, 5), [groupName, newcomer.name, '正常', '0']);
    await page.screenshot({ path: path.join(site.out, 'managers.png') });
    assertNoProblems(problems);
  });

  it('disables and enables from the list, and shows a refusal as a message', async () => {
    const right = page.frame({ name: 'rightfrm' });
    const rowOf = (name) => right.locator('#frmMain_0 tr.winT1', { hasText: name });
    const status = async (name) => (await rowOf(name).locator('td').nth(3).innerText()).trim();

    await Promise.all([right.waitForNavigation(), rowOf(newcomer.name).locator('select').selectOption('2')]);
    assert.equal(await status(newcomer.name), '禁用');
    assert.equal(await rowOf(newcomer.name).locator('select option[value="2"]').textContent(), '启用');
    await Promise.all([right.waitForNavigation(), rowOf(newcomer.name).locator('select').selectOption('2')]);
    assert.equal(await status(newcomer.name), '正常');

    // The first administrator is a super administrator: the bulk button refuses him by name.
    await rowOf(site.name).locator('input[name=SeqId]').check();
    await right.click('#frmMain_0 input[value="禁用"]');
    const box = await waitForMessageBox(right);
    assert.deepEqual([box.kind, box.text], ['warning', `${site.name}为超级管理员，不能更改其任何属性`]);
    await Promise.all([right.waitForNavigation(), right.click('#jsnx_msgbox_ok')]);
    assert.equal(await status(site.name), '正常');
    assertNoProblems(problems);
  });

  it('lets the new administrator log in and change his own password', async () => {
    await logOut(page);
    await logIn(page, newcomer.name, newcomer.password);
    const head = page.frames().find((f) => f.url().endsWith('admin.asp?Handle=Head'));
    assert.match(await head.locator('tr.winHead td').first().textContent(), new RegExp(` - ${newcomer.name}，您好！`));

    const right = await openFromMenu(page, '修改密码', 'admin_manager.asp?Option=3');
    assert.equal((await right.locator('#child_0').textContent()).trim(), '您没有超级管理员的权限');
    const form = right.locator('#frmMain_3');
    await form.locator('input[name=OldPwd]').fill(newcomer.password);
    await form.locator('input[name=NewPwd]').fill(newcomer.changed);
    await form.locator('input[name=NewCfm]').fill(newcomer.changed);
    await form.locator('input[name=SubmitButton]').click();
    const box = await waitForMessageBox(right);
    assert.deepEqual([box.kind, box.text], ['hint', '密码修改成功']);
    await right.click('#jsnx_msgbox_ok');

    // Still logged in under the new password: the console answers without sending him away.
    await openFromMenu(page, '管理员列表', 'admin_manager.asp?Option=0');
    assert.ok(page.url().endsWith('/admin.asp'));

    await logOut(page);
    await page.goto(`${site.base}admin_login.asp`);
    await page.fill('input[name=Name]', newcomer.name);
    await page.fill('input[name=Password]', newcomer.password);
    await page.press('input[name=Password]', 'Enter');
    assert.equal((await waitForMessageBox(page)).kind, 'warning', 'the old password no longer opens the console');
    await logIn(page, newcomer.name, newcomer.changed);
    assertNoProblems(problems);
  });
});
