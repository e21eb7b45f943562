// A content as an editor writes it: a section made on the section page, then on the content page
// a content with an uploaded picture, its text previewed, the content seen on the front section
// page, hidden from the list and seen gone, all on the real server.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, launch, openContext, site, waitForMessageBox } from './support.mjs';

const run = String(Date.now() % 100000);
const names = { topic: `文章${run}`, section: `新闻${run}`, content: `头条${run}` };

// A 1 x 1 PNG picture.
const png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

async function logIn(page) {
  await page.goto(`${site.base}admin_login.asp`);
  await page.fill('input[name=Name]', site.name);
  await page.fill('input[name=Password]', site.password);
  await page.press('input[name=Password]', 'Enter');
  await page.waitForURL('**/admin.asp');
}

// The front section page as a desktop browser gets it, read outside the console's browser.
async function sectionPage(id) {
  const answer = await fetch(`${site.base}staple.asp?StapleId=${id}`, { headers: { Accept: 'text/html' } });
  assert.equal(answer.status, 200);
  return answer.text();
}

describe('a content in the browser', () => {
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

  before(async () => {
    browser = await launch();
    ({ context, problems } = await openContext(browser));
    page = await context.newPage();
    page.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`));
    await logIn(page);

    // A topic and an ordinary section under it, made on the section page.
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

  it('writes a content with an uploaded picture, previews it and sees it on the section page', async () => {
    await page.goto(`${site.base}admin_content.asp?Option=1&SeqId=${section}`);
    await page.waitForFunction((id) => {
      const select = document.querySelector('#frmMain_1 select[name=StapleId]');
      return select && select.value === String(id);
    }, section);
    await page.fill('#frmMain_1 input[name=Title]', names.content);
    await page.fill('#frmMain_1 textarea[name=Content]', '第一行 <b>\r\n[link,href=javascript:alert(1),text=看]');
    await page.setInputFiles('#frmMain_1 input[name=Attach0]', { name: 'photo.png', mimeType: 'image/png', buffer: png });

    await page.click('#frmMain_1 input[value=预览]');
    await page.waitForSelector('#content_preview');
    // The text outside the tags is shown as typed, and a script address is dropped.
    assert.equal((await page.textContent('#content_preview')).trim(), '第一行 <b>看');
    assert.equal(await page.locator('#content_preview br').count(), 1);
    assert.equal(await page.getAttribute('#content_preview a', 'href'), '');
    await page.screenshot({ path: path.join(site.out, 'content-preview.png') });
    await page.click('#content_box span');

    // The front section page links the topic's picture images/theme.gif, which the default site
    // lacks; it is answered here so that the page's other loads still count.
    await context.route('**/images/theme.gif', (route) => route.fulfill({ contentType: 'image/png', body: png }));
    const simulator = page.waitForEvent('popup');
    await page.click('#frmMain_1 input[name=SubmitButton]');
    const front = await simulator;
    await front.waitForLoadState();
    assert.match(front.url(), new RegExp(`staple\\.asp\\?StapleId=${section}$`));
    assert.ok((await front.content()).includes(names.content), 'the simulator shows the new content');
    await front.close();
    await expectMessage('hint', '内容新建成功');
    // Made ready for the next content of the same section.
    assert.equal(await page.inputValue('#frmMain_1 input[name=Title]'), '');
    assert.equal(await page.inputValue('#frmMain_1 select[name=StapleId]'), String(section));

    assert.ok((await sectionPage(section)).includes(names.content), 'the front section page lists it');
    assertNoProblems(problems);
  });

  it('hides the content from the list, and the section page no longer shows it', async () => {
    await page.click('.jsnxTab >> nth=0');
    await page.selectOption('#frmMain_0 select[name=Parent]', String(section));
    const row = page.locator('#_list_ tr', { hasText: names.content });
    await row.waitFor();
    const id = await row.locator('input[name=SeqId]').getAttribute('value');
    assert.equal(await page.getAttribute(`#_stat_${id}`, 'src'), 'images/qd_stat0.gif');
    // The row's picture and its attachment's file are on the site.
    const picture = await page.evaluate(async () => {
      const rows = await fetch('admin_content.asp?Handle=matter&Category=1').then((r) => r.text());
      const src = /<img src="([^"]*\/images\/image\/[^"]+\.png)"/.exec(rows);
      return src ? src[1] : null;
    });
    assert.ok(picture, 'the picture is in the media library');
    assert.equal((await fetch(new URL(picture, site.base))).status, 200);

    await page.selectOption(`#_control_${id}`, '2');
    await page.waitForFunction((n) => {
      const img = document.getElementById(`_stat_${n}`);
      return img && img.getAttribute('src') === 'images/qd_stat1.gif';
    }, id);
    assert.equal(await page.locator(`#_control_${id} option[value="2"]`).textContent(), '恢复');
    assert.ok(!(await sectionPage(section)).includes(names.content), 'the hidden content is gone from the section page');
    await page.screenshot({ path: path.join(site.out, 'content-list.png') });
    assertNoProblems(problems);
  });
});
