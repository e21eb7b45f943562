// The media library as an editor uses it: two pictures imported from an upload, seen in the list,
// a content made from one of them and shown on the front section page, the other removed with
// its file, all on the real server.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, launch, openContext, site, waitForMessageBox, logIn, pixelPng as png } from './support.mjs';

const run = String(Date.now() % 100000);
const names = { topic: `图库${run}`, section: `壁纸${run}`, keep: `keep${run}`, drop: `drop${run}` };

// A 1 x 1 PNG picture and a 1 x 1 GIF picture.
const gif = Buffer.from('R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==', 'base64');

async function sectionPage(id) {
  const answer = await fetch(`${site.base}staple.asp?StapleId=${id}`, { headers: { Accept: 'text/html' } });
  assert.equal(answer.status, 200);
  return answer.text();
}

describe('the media library in the browser', () => {
  let browser;
  let context;
  let problems;
  let page;
  let section;

  async function expectMessage(kind, text) {
    const box = await waitForMessageBox(page);
    assert.equal(box.kind, kind, box.text);
    assert.equal(box.text, text);
    await page.click('#jsnx_msgbox_ok');
  }

  // The list row of an item by its title.
  const row = (title) => page.locator('#_list_ tr', { hasText: title });

  before(async () => {
    browser = await launch();
    ({ context, problems } = await openContext(browser));
    page = await context.newPage();
    page.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`));
    await logIn(page);

    // A topic and an ordinary section under it, for the content to be made.
    await page.goto(`${site.base}admin_staple.asp`);
    await page.waitForFunction(() => typeof tree === 'object' && tree.known !== null);
    await page.click('.jsnxTab >> nth=1');
    await page.fill('#frmMain_1 input[name=Title]', names.topic);
    await page.click('#frmMain_1 input[name=SubmitButton]');
    await expectMessage('hint', '主题新建成功');
    const topic = await page.evaluate((t) => $staple.find((s) => s.Title === t).SeqId, names.topic);
    await page.click('.jsnxTab >> nth=2');
    await page.selectOption('#frmMain_2 select[name=Follow]', String(topic));
    await page.fill('#frmMain_2 input[name=Title]', names.section);
    await page.click('#frmMain_2 input[name=SubmitButton]');
    await expectMessage('hint', '栏目新建成功');
    section = await page.evaluate((t) => $staple.find((s) => s.Title === t).SeqId, names.section);
  });

  after(async () => {
    await browser?.close();
  });

  it('imports two uploaded pictures and lists them', async () => {
    await page.goto(`${site.base}admin_matter.asp?Option=1`);
    await page.waitForSelector('#frmMain_1 select[name=Staple] option >> nth=1', { state: 'attached' });
    await page.check('#frmMain_1 input[name=Attach][value="1"]');
    assert.equal(await page.isEnabled('#_attach_1_'), true);
    await page.click('#_attach_1_');
    await page.setInputFiles('#_attach_1_0_', { name: `${names.keep}.png`, mimeType: 'image/png', buffer: png });
    await page.setInputFiles('#_attach_1_1_', { name: `${names.drop}.gif`, mimeType: 'image/gif', buffer: gif });
    await page.click('#frmMain_1 input[name=SubmitButton]');
    const box = await waitForMessageBox(page);
    assert.equal(box.kind, 'hint', box.text);
    assert.match(box.text, /素材导入完毕/);
    assert.match(box.text, /有效文件2个/);
    await page.click('#jsnx_msgbox_ok');

    await page.click('.jsnxTab >> nth=0');
    await page.click('#frmMain_0 a.a1');
    await row(names.keep).waitFor();
    await row(names.drop).waitFor();
    // Each picture shows itself, its format and its size.
    const picture = await row(names.keep).locator('img').first().getAttribute('src');
    assert.match(picture, /\/images\/image\/\d{8}\/[0-9A-F]+\.png$/);
    assert.equal((await fetch(new URL(picture, site.base))).status, 200);
    assert.ok((await row(names.keep).textContent()).includes('1x1'));
    await page.screenshot({ path: path.join(site.out, 'matter-list.png') });
    assertNoProblems(problems);
  });

  it('makes a content from one picture and removes the other with its file', async () => {
    await row(names.keep).locator('input[name=SeqId]').check();
    await page.click('#_list_ input[value=生成内容]');
    await page.waitForSelector('#staple_box');
    await page.selectOption('#matter_staple', String(section));
    await page.click('#staple_box input[value=确定]');
    await expectMessage('hint', '内容已生成');
    assert.ok((await sectionPage(section)).includes(names.keep), 'the front section page lists the new content');

    const dropped = await row(names.drop).locator('img').first().getAttribute('src');
    await row(names.drop).locator('select[name=control]').selectOption('3');
    await waitForMessageBox(page);
    await page.click('#jsnx_msgbox_ok');
    await row(names.drop).waitFor({ state: 'detached' });
    assert.equal(await row(names.keep).count(), 1);
    assert.equal((await fetch(new URL(dropped, site.base))).status, 404);
    assertNoProblems(problems);
  });
});
