// Partners as they meet the site: an administrator opens a topic to partners on the partner page;
// a partner registers on his own page under coop/, is logged in, shares the topic, places a link
// on it, and a visitor who comes with his CoopId sees the link on the topic's front page; the
// partner logs out; the administrator finds the partner in the list, edits him and sees his
// choice and his link in the console's setup window. All on the real server.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, launch, openContext, site, waitForMessageBox } from './support.mjs';

// Names of this run, so that other suites on the same site cannot meet them.
const run = String(Date.now() % 100000);
const topic = `合作栏目${run}`;
const partner = { name: `shop${run}`, password: `pass-${run}-word`, domain: `shop${run}.example` };
const link = { title: `合作首页${run}`, address: `http://shop${run}.example/` };

// The section's front page as a desktop browser gets it, read outside the browser (the front
// pages' hit beacon is not built yet and would count as a failed load).
async function frontPage(query) {
  const answer = await fetch(`${site.base}staple.asp?${query}`, { headers: { Accept: 'text/html' } });
  assert.equal(answer.status, 200);
  return answer.text();
}

describe('partners in the browser', () => {
  let browser;
  let admin;
  let problems;
  let topicId;
  let coopId;

  async function expectMessage(page, kind, text) {
    const box = await waitForMessageBox(page);
    assert.equal(box.kind, kind, box.text);
    assert.equal(box.text, text);
    await page.click('#jsnx_msgbox_ok');
  }

  before(async () => {
    browser = await launch();
    const opened = await openContext(browser);
    problems = opened.problems;
    opened.context.on('page', (p) => p.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`)));
    admin = await opened.context.newPage();
    await admin.goto(`${site.base}admin_login.asp`);
    await admin.fill('input[name=Name]', site.name);
    await admin.fill('input[name=Password]', site.password);
    await admin.press('input[name=Password]', 'Enter');
    await admin.waitForURL('**/admin.asp');
  });

  after(async () => {
    await browser?.close();
  });

  it('opens a new topic to partners on the partner page', async () => {
    await admin.goto(`${site.base}admin_staple.asp`);
    await admin.waitForFunction(() => typeof tree === 'object' && tree.known !== null);
    await admin.click('.jsnxTab >> nth=1');
    await admin.fill('#frmMain_1 input[name=Title]', topic);
    await admin.click('#frmMain_1 input[name=SubmitButton]');
    await expectMessage(admin, 'hint', '主题新建成功');
    topicId = String(await admin.evaluate((t) => $staple.find((s) => s.Title === t).SeqId, topic));

    await admin.goto(`${site.base}admin_coop.asp`);
    await admin.waitForSelector('#_list_ table');
    await admin.click('.jsnxTab >> nth=1');
    await admin.waitForSelector(`#frmMain_1 select[name=Source] option[value="${topicId}"]`, { state: 'attached' });
    await admin.selectOption('#frmMain_1 select[name=Source]', topicId);
    await admin.click('#frmMain_1 input[name=btnMove1]');
    await admin.click('#frmMain_1 input[value="保存配置"]');
    await expectMessage(admin, 'hint', '配置保存成功');
    // Fetched again, the topic stands among the open sections.
    await admin.reload();
    await admin.waitForSelector(`#frmMain_1 select[name=Effect] option[value="${topicId}"]`, { state: 'attached' });
    assertNoProblems(problems);
  });

  it('lets a partner register, share the topic and place a link, which his visitors see', async () => {
    const { context, problems: seen } = await openContext(browser);
    const page = await context.newPage();
    page.on('dialog', (d) => seen.push(`a browser dialog: ${d.message()}`));
    await page.goto(`${site.base}coop/`);
    assert.equal(await page.evaluate(() => document.characterSet), 'GBK');
    await page.click('a:text("注册成为合作方")');
    await page.fill('#frmRegister input[name=Name]', partner.name);
    await page.fill('#frmRegister input[name=Password]', partner.password);
    await page.fill('#frmRegister input[name=Again]', partner.password);
    await page.fill('#frmRegister input[name=Domain]', partner.domain);
    await page.fill('#frmRegister input[name=Email]', `info@${partner.domain}`);
    await page.fill('#frmRegister input[name=Phone]', '010-8888');
    await Promise.all([page.waitForURL('**/coop/index.asp'), page.click('#frmRegister input[name=SubmitButton]')]);

    // Logged in: the setup page, with the topic among the sections open to partners.
    assert.match(await page.title(), /内容合作系统$/);
    coopId = String(await page.evaluate(() => jsnx.CoopId));
    assert.ok(Number(coopId) > 0);
    await page.waitForSelector(`#frmMain select[name=Source] option[value="${topicId}"]`, { state: 'attached' });
    await page.selectOption('#frmMain select[name=Source]', topicId);
    await page.click('#frmMain input[name=btnMove1]');
    await page.click('#frmMain input[name=SubmitButton]');
    await expectMessage(page, 'hint', '设置保存成功');
    assert.equal(await page.isEnabled('#frmMain input[name=SubmitButton]'), true);

    // The cooperation code of the chosen topic carries the partner's CoopId.
    await page.selectOption('#frmMain select[name=Effect]', topicId);
    assert.match(await page.inputValue('#CoopCode'), new RegExp(`staple\\.asp\\?StapleId=${topicId}&CoopId=${coopId}$`));

    // A double click opens the topic's elements; a link is added and listed.
    await page.dblclick(`#frmMain select[name=Effect] option[value="${topicId}"]`);
    await page.waitForSelector('#coop_box #frmList');
    await page.click('#coop_box input[value="新增"]');
    await page.fill('#coop_box input[name=Title]', link.title);
    await page.fill('#coop_box textarea[name=Content]', link.address);
    await page.click('#coop_box input[name=Accept]');
    await page.waitForSelector(`#coop_box #frmList td:text-is("${link.title}")`);
    await page.screenshot({ path: path.join(site.out, 'coop-setup.png') });

    const visitor = await frontPage(`StapleId=${topicId}&CoopId=${coopId}`);
    assert.ok(visitor.includes(link.title), 'the partner\'s visitor sees the link');
    assert.match(visitor, new RegExp(`<a [^>]*href="${link.address.replace(/\./g, '\\.')}"[^>]*>${link.title}</a>`));
    const other = await frontPage(`StapleId=${topicId}`);
    assert.ok(!other.includes(link.title), 'a visitor from nowhere does not');

    // Logged out, the page asks for the login again.
    await page.click('#coop_box input[value="关闭"]');
    await Promise.all([page.waitForURL('**/coop/index.asp'), page.click('input[name=Logout]')]);
    assert.equal(await page.locator('#frmLogin').count(), 1);
    assertNoProblems(seen);
    await context.close();
  });

  it('shows the partner in the administrator\'s list, whose edit form saves', async () => {
    await admin.goto(`${site.base}admin_coop.asp`);
    await admin.click('.jsnxTab >> nth=0');
    await admin.fill('#frmMain_0 input[name=Keyword]', partner.name);
    await admin.click('#frmMain_0 input[value="搜索"]');
    await admin.waitForSelector(`#_list_ input[name=CoopId][value="${coopId}"]`);
    assert.equal(await admin.textContent(`#_list_ tr:has(input[value="${coopId}"]) td >> nth=2`), partner.domain);

    await admin.selectOption(`#_list_ tr:has(input[value="${coopId}"]) select`, '1');
    await admin.waitForSelector('#coop_box #frmTemplet');
    await admin.fill('#coop_box input[name=Phone]', '电话 020-1234');
    await admin.click('#coop_box input[name=Accept]');
    await admin.waitForSelector('#coop_box', { state: 'detached' });
    await admin.waitForSelector(`#_list_ input[name=CoopId][value="${coopId}"]`);
    await admin.selectOption(`#_list_ tr:has(input[value="${coopId}"]) select`, '1');
    assert.equal(await admin.inputValue('#coop_box input[name=Phone]'), '电话 020-1234');
    await admin.click('#coop_box input[name=Cancel]');
    await admin.screenshot({ path: path.join(site.out, 'coop-list.png') });

    // The partner's setup window of the console holds what the partner chose, and his link.
    const [setup] = await Promise.all([
      admin.context().waitForEvent('page'),
      admin.selectOption(`#_list_ tr:has(input[value="${coopId}"]) select`, '3'),
    ]);
    await setup.waitForSelector(`#frmMain select[name=Effect] option[value="${topicId}"]`, { state: 'attached' });
    assert.equal(await setup.textContent(`#frmMain select[name=Effect] option[value="${topicId}"]`), topic);
    await setup.dblclick(`#frmMain select[name=Effect] option[value="${topicId}"]`);
    await setup.waitForSelector(`#coop_box #frmList td:text-is("${link.title}")`);
    await setup.close();
    assertNoProblems(problems);
  });
});
