// A section edited as an administrator edits it: the edit window opened from the section tree,
// a new title, a logo and the order feature saved, the tree and the front section page following,
// and the logo deleted again from the window, all on the real server.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, launch, openContext, site, waitForMessageBox, logIn, pixelPng as png } from './support.mjs';

const run = String(Date.now() % 100000);
const names = { topic: `编辑${run}`, section: `旧名${run}`, renamed: `新名${run}`, sibling: `邻居${run}` };

// The front section page as a desktop browser gets it, read outside the console's browser.
async function sectionPage(id) {
  const answer = await fetch(`${site.base}staple.asp?StapleId=${id}`, { headers: { Accept: 'text/html' } });
  assert.equal(answer.status, 200);
  return answer.text();
}

// The section's logo on a front page, in whichever picture type the page asks for.
const logoOf = (id) => new RegExp(`/images/logo${id}\\.[a-z]+"`);

async function expectMessage(where, kind, text) {
  const box = await waitForMessageBox(where);
  assert.equal(box.kind, kind, box.text);
  assert.equal(box.text, text);
  await where.click('#jsnx_msgbox_ok');
}

describe('editing a section in the browser', () => {
  let browser;
  let context;
  let problems;
  let page;
  let editor;
  let section;

  before(async () => {
    browser = await launch();
    ({ context, problems } = await openContext(browser));
    context.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`));
    // The front section page links the topic's picture images/theme.gif, which the default site
    // lacks; it is answered here so that the page's other loads still count.
    await context.route('**/images/theme.gif', (route) => route.fulfill({ contentType: 'image/png', body: png }));
    page = await context.newPage();
    await logIn(page);

    await page.goto(`${site.base}admin_staple.asp`);
    await page.waitForFunction(() => typeof tree === 'object' && tree.known !== null);
    await page.click('.jsnxTab >> nth=1');
    await page.fill('#frmMain_1 input[name=Title]', names.topic);
    await page.click('#frmMain_1 input[name=SubmitButton]');
    await expectMessage(page, 'hint', '主题新建成功');
    const topic = await page.evaluate((t) => $staple.find((s) => s.Title === t).SeqId, names.topic);
    await page.click('.jsnxTab >> nth=2');
    await page.selectOption('#frmMain_2 select[name=Follow]', String(topic));
    for (const title of [names.sibling, names.section]) {
      await page.fill('#frmMain_2 input[name=Title]', title);
      await page.click('#frmMain_2 input[name=SubmitButton]');
      await expectMessage(page, 'hint', '栏目新建成功');
    }
    section = await page.evaluate((t) => $staple.find((s) => s.Title === t).SeqId, names.section);
    await page.click('.jsnxTab >> nth=0');
    await page.evaluate((id) => { tree.reveal(jsnx.Staple.get(id)); tree.draw(); }, section);
  });

  after(async () => {
    await browser?.close();
  });

  it('opens the edit window from the tree, saves a new title, a logo and a feature, and the tree and the front page follow', async () => {
    const opened = page.waitForEvent('popup');
    await page.selectOption(`#tree_control_${section}`, '1');
    editor = await opened;
    await editor.waitForLoadState();
    assert.match(await editor.title(), /编辑栏目$/);
    assert.equal(await editor.inputValue('#frmMain input[name=Title]'), names.section);
    assert.equal(await editor.isChecked('#frmMain input[name=Trade]'), false);
    // The mapped-section select is filled from the site's sections by the window's script.
    await editor.waitForFunction((id) => Array.from(document.querySelector('#frmMain select[name=Mapping]').options)
      .some((o) => o.value === String(id)), section);

    await editor.fill('#frmMain input[name=Title]', names.renamed);
    await editor.check('#frmMain input[name=Trade]');
    await editor.setInputFiles('#frmMain input[name=Logo]', { name: 'LOGO.PNG', mimeType: 'image/png', buffer: png });
    const simulator = editor.waitForEvent('popup');
    await editor.click('#frmMain input[name=SubmitButton]');
    const front = await simulator;
    await front.waitForLoadState();
    assert.match(front.url(), new RegExp(`staple\\.asp\\?StapleId=${section}$`));
    assert.match(await front.content(), logoOf(section), 'the simulator shows the new logo');
    await front.close();
    await expectMessage(editor, 'hint', '栏目编辑成功');
    assert.equal(await editor.isEnabled('#frmMain input[name=SubmitButton]'), true);

    // The section page's tree shows the new title without a reload.
    assert.equal(await page.textContent(`#tree_title_${section}`), names.renamed);
    assert.equal(await page.evaluate((id) => tree.getItem(id).Title, section), names.renamed);
    assert.equal((await fetch(`${site.base}images/logo${section}.png`)).status, 200);
    assert.match(await sectionPage(section), logoOf(section), 'the front section page shows the logo');

    // Opened again, the window holds what was stored.
    await editor.reload();
    assert.equal(await editor.inputValue('#frmMain input[name=Title]'), names.renamed);
    assert.equal(await editor.isChecked('#frmMain input[name=Trade]'), true);
    await editor.screenshot({ path: path.join(site.out, 'staple-edit.png') });
    assertNoProblems(problems);
  });

  it('deletes the logo from the edit window, and the front page shows the title again', async () => {
    await editor.click('#ID_LOGO_BTN');
    await expectMessage(editor, 'hint', '栏目LOGO已删除');
    assert.equal(await editor.locator('#ID_LOGO_IMG, #ID_LOGO_BTN').count(), 0);
    assert.equal((await fetch(`${site.base}images/logo${section}.png`)).status, 404);
    const front = await sectionPage(section);
    assert.doesNotMatch(front, logoOf(section));
    assert.ok(front.includes(names.renamed), 'the front section page shows the new title');

    // A taken title is refused and the window keeps what was typed.
    await editor.fill('#frmMain input[name=Title]', names.sibling);
    await editor.click('#frmMain input[name=SubmitButton]');
    await expectMessage(editor, 'warning', '栏目名称已被占用');
    assert.equal(await editor.inputValue('#frmMain input[name=Title]'), names.sibling);
    assert.equal(await page.textContent(`#tree_title_${section}`), names.renamed);
    await editor.close();
    assertNoProblems(problems);
  });
});
