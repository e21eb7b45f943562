// Page templates as an administrator uses them: the manager opened from the section form's
// template button, a new template written there with an advertisement call put in by the picker,
// a section created with it, its front page laid out by it, and the template renamed and removed
// again with the front page following, all on the real server.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, launch, openContext, site, waitForMessageBox, logIn } from './support.mjs';

const run = String(Date.now() % 100000);
const names = { topic: `版式主题${run}`, section: `版式栏目${run}`, templet: `我的模版${run}`, renamed: `新模版${run}` };
const marker = `这是我的版式${run}`;

async function frontPage(target) {
  const answer = await fetch(`${site.base}${target}`, { headers: { Accept: 'text/html' } });
  assert.equal(answer.status, 200);
  return answer.text();
}

describe('page templates in the browser', () => {
  let browser;
  let context;
  let problems;
  let page;
  let manager;
  let sectionId;

  async function expectMessage(on, kind, text) {
    const box = await waitForMessageBox(on);
    assert.equal(box.kind, kind, box.text);
    assert.equal(box.text, text);
    await on.click('#jsnx_msgbox_ok');
  }

  const idOf = (title) => page.evaluate((t) => ($staple.find((s) => s.Title === t) || {}).SeqId, title);
  const listed = () => manager.evaluate(() => Array.from(document.querySelectorAll('#_templets_ tr.winT4 td:first-child'))
    .map((cell) => cell.textContent));

  before(async () => {
    browser = await launch();
    ({ context, problems } = await openContext(browser));
    page = await context.newPage();
    page.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`));
    await logIn(page);
    await page.goto(`${site.base}admin_staple.asp`);
    await page.waitForFunction(() => typeof tree === 'object' && tree.known !== null);
  });

  after(async () => {
    await browser?.close();
  });

  it('opens the manager from the section form and writes a template with an advertisement', async () => {
    await page.click('.jsnxTab >> nth=2');
    const [popup] = await Promise.all([
      context.waitForEvent('page'),
      page.click('#frmMain_2 input[value="模版管理"]'),
    ]);
    manager = popup;
    manager.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`));
    await manager.waitForLoadState('domcontentloaded');
    assert.match(await manager.title(), / - 模版管理$/);
    await manager.waitForFunction(() => document.querySelectorAll('#_templets_ tr.winT4').length >= 4);
    assert.deepEqual((await listed()).slice(0, 4), ['默认首页模版', '默认主题模版', '默认栏目模版', '默认内容模版']);

    await manager.click('input[value="新建模版"]');
    await manager.fill('#frmTemplet input[name=Name]', ` ${names.templet} `);
    await manager.selectOption('#frmTemplet select[name=Type]', '0');
    const area = '#frmTemplet textarea[name=Value]';
    await manager.fill(area, `@SiteName()\n${marker}\n@ExportContents("0", "", "", "1", "", "24")`);
    // The caret after the first line: the call goes in as a line of its own there.
    await manager.evaluate((selector) => {
      const box = document.querySelector(selector);
      const at = box.value.indexOf('\n') + 1;
      box.setSelectionRange(at, at);
    }, area);
    await manager.click('#frmTemplet input[value="插入广告"]');
    await manager.waitForSelector('#_ads_ input[name=AdsId][value="0"]');
    assert.equal(await manager.isChecked('#_ads_ input[name=AdsId][value="0"]'), true);
    await manager.click('#jsnx_formbox input[value="插  入"]');
    assert.equal(await manager.inputValue(area),
      `@SiteName()\n@ExportAds("0")\n${marker}\n@ExportContents("0", "", "", "1", "", "24")`);

    await manager.click('#frmTemplet input[value="保  存"]');
    await expectMessage(manager, 'hint', '模版已保存');
    await manager.waitForFunction((n) => Array.from(document.querySelectorAll('#_templets_ td')).some((c) => c.textContent === n), names.templet);
    await manager.screenshot({ path: path.join(site.out, 'templet-manager.png') });

    // Saving the same name again asks before it overwrites.
    await manager.click('input[value="新建模版"]');
    await manager.fill('#frmTemplet input[name=Name]', names.templet);
    await manager.fill(area, 'x');
    await manager.click('#frmTemplet input[value="保  存"]');
    const question = await waitForMessageBox(manager);
    assert.equal(question.text, '同名模版已存在，是否覆盖？');
    await manager.click('#jsnx_msgbox_cancel');
    await manager.click('#frmTemplet input[value="取  消"]');
    assertNoProblems(problems);
  });

  it('creates a section with the template, and its front page shows it', async () => {
    await page.reload();
    await page.waitForFunction(() => typeof tree === 'object' && tree.known !== null);
    await page.click('.jsnxTab >> nth=1');
    await page.fill('#frmMain_1 input[name=Title]', names.topic);
    await page.click('#frmMain_1 input[name=SubmitButton]');
    await expectMessage(page, 'hint', '主题新建成功');
    const topic = await idOf(names.topic);

    await page.click('.jsnxTab >> nth=2');
    await page.selectOption('#frmMain_2 select[name=Follow]', String(topic));
    await page.fill('#frmMain_2 input[name=Title]', names.section);
    await page.selectOption('#frmMain_2 select[name=Templet]', names.templet);
    await page.click('#frmMain_2 input[name=SubmitButton]');
    await expectMessage(page, 'hint', '栏目新建成功');
    sectionId = await idOf(names.section);

    const shown = await frontPage(`staple.asp?StapleId=${sectionId}`);
    assert.ok(shown.includes(marker), shown);
    assert.ok(!shown.includes('返回'), 'the template has no links back');
    const topicPage = await frontPage(`staple.asp?StapleId=${topic}`);
    assert.ok(!topicPage.includes(marker), 'the topic keeps the default layout');
    assertNoProblems(problems);
  });

  it('renames and removes the template, and the section follows', async () => {
    await manager.evaluate((n) => Templet.callRename(n), names.templet);
    await manager.fill('#jsnx_formbox input[name=NewName]', names.renamed);
    await manager.click('#jsnx_formbox input[value="确  定"]');
    await manager.waitForFunction((n) => Array.from(document.querySelectorAll('#_templets_ td')).some((c) => c.textContent === n), names.renamed);
    assert.ok((await frontPage(`staple.asp?StapleId=${sectionId}`)).includes(marker), 'the section keeps its template under the new name');

    await manager.evaluate((n) => Templet.callRemove(n), names.renamed);
    const question = await waitForMessageBox(manager);
    assert.equal(question.text, `确定要删除模版“${names.renamed}”吗？`);
    await manager.click('#jsnx_msgbox_ok');
    await manager.waitForFunction((n) => !Array.from(document.querySelectorAll('#_templets_ td')).some((c) => c.textContent === n), names.renamed);
    const shown = await frontPage(`staple.asp?StapleId=${sectionId}`);
    assert.ok(!shown.includes(marker), 'the section is back to the default layout');
    assert.ok(shown.includes('返回'));
    assertNoProblems(problems);
  });
});
