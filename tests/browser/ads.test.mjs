// The advertisement page as an administrator meets it: an ad added in the console shows in the
// list and on the front site's home page, is edited there, and once removed leaves the home page
// without it. Real server, fresh site root.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { assertNoProblems, launch, openContext, site, waitForMessageBox, logIn } from './support.mjs';

const ad = { title: '春季特惠 <限时>', address: 'http://shop.example/spring?a=1&b=2' };

const leftFrame = (page) => page.frames().find((f) => f.url().endsWith('admin.asp?Handle=Left'));

async function openFromMenu(page, caption, address) {
  const right = page.frame({ name: 'rightfrm' });
  await Promise.all([right.waitForURL(`**/${address}`), leftFrame(page).click(`#vector a:text-is("${caption}")`)]);
  await right.waitForLoadState('load');
  return right;
}

async function acceptMessage(frame, kind, text) {
  const box = await waitForMessageBox(frame);
  assert.deepEqual([box.kind, box.text], [kind, text]);
  await frame.click('#jsnx_msgbox_ok');
}

const listText = (frame) => frame.evaluate(() => document.getElementById('_list_').innerText);

describe('advertisements in the browser', () => {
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
    page.on('dialog', (d) => problems.push(`a browser dialog: ${d.message()}`));
    await logIn(page);
    ({ context: visitor, problems: visitorProblems } = await openContext(browser));
    phone = await visitor.newPage();
  });

  after(async () => {
    await browser?.close();
  });

  // The front pages name the site's own pictures (images/*.gif), which a fresh site does not
  // ship; every other answer and every script must be sound.
  const frontProblems = () => visitorProblems.filter((p) => !/\/images\/[\w-]+\.gif\b/.test(p));

  // The home page's links to the click counter, as [text, address it leads to].
  async function homeAds() {
    await phone.goto(site.base);
    return phone.locator('a[href*="ads.asp?id="]').evaluateAll((links) =>
      links.map((a) => [a.textContent, new URL(a.href).searchParams.get('URL')]));
  }

  it('adds a link ad that the list and the home page show', async () => {
    const right = await openFromMenu(page, '广告管理', 'admin_ads.asp');
    await right.waitForFunction(() => /尚无任何广告/.test(document.getElementById('_list_').innerText));
    assert.equal(await right.locator('#jsnx_tabs .jsnxTabOn').textContent(), '所有广告');
    assert.deepEqual(await homeAds(), []);

    await right.click('#_list_ input[value="新增"]');
    await right.fill('#jsnx_formbox input[name=Title]', ad.title);
    await right.click('#jsnx_formbox input[type=button][value="确  定"]');
    await acceptMessage(right, 'warning', '连接地址必须输入');
    await right.fill('#jsnx_formbox textarea[name=Content]', `  ${ad.address}  `);
    await right.click('#jsnx_formbox input[type=button][value="确  定"]');
    const rows = right.locator('#_list_ tr.winT1:has(select.sel)');
    await rows.first().waitFor();
    assert.equal(await right.locator('#jsnx_formbox').count(), 0);
    assert.equal(await rows.count(), 1);
    const cells = await rows.first().locator('td').allInnerTexts();
    assert.deepEqual(cells.slice(1, 6), ['连接', ad.title, ad.address, '0', '0']);
    assert.match(cells[6], /^\d\d-\d\d-\d\d \d\d:\d\d$/);
    await right.locator('body').screenshot({ path: path.join(site.out, 'ads.png') });
    assertNoProblems(problems);

    assert.deepEqual(await homeAds(), [[ad.title, ad.address]]);
    await phone.screenshot({ path: path.join(site.out, 'home-with-ad.png') });
    assertNoProblems(frontProblems());
  });

  it('edits the ad into a text ad in the form fetched into the page', async () => {
    const right = page.frame({ name: 'rightfrm' });
    const rows = right.locator('#_list_ tr.winT1:has(select.sel)');
    await rows.first().locator('select.sel').selectOption('1');
    await right.locator('#frmTemplet').waitFor();
    assert.equal(await right.inputValue('#frmTemplet input[name=Title]'), ad.title);
    assert.equal(await right.inputValue('#frmTemplet textarea[name=Content]'), ad.address);
    // A text ad has no title.
    await right.selectOption('#frmTemplet select[name=Category]', '1');
    assert.equal(await right.locator('#frmTemplet input[name=Title]').isDisabled(), true);
    await right.fill('#frmTemplet textarea[name=Content]', '');
    await right.click('#frmTemplet input[name=Accept]');
    await acceptMessage(right, 'warning', '文本必须输入');
    await right.fill('#frmTemplet textarea[name=Content]', '本周 <a href="http://shop.example/week">特价</a>');
    await right.click('#frmTemplet input[name=Accept]');
    await right.waitForFunction(() => /文本/.test(document.querySelector('#_list_ tr.winT1 td:nth-child(2)')?.innerText || ''));
    assert.equal(await right.locator('#jsnx_formbox').count(), 0);
    assert.match(await listText(right), /本周 <a href="http:\/\/shop\.example\/week">特价<\/a>/);
    assertNoProblems(problems);

    assert.deepEqual(await homeAds(), [['特价', 'http://shop.example/week']]);
    assert.match(await phone.locator('body').innerText(), /本周 特价/);
    assertNoProblems(frontProblems());
  });

  it('removes the ticked ad, and the home page shows none', async () => {
    const right = page.frame({ name: 'rightfrm' });
    await right.locator('#_list_ input[name=SeqId]').first().check();
    await right.click('#_list_ input[value="删除"]');
    await right.click('#jsnx_msgbox_ok');
    await right.waitForFunction(() => /尚无任何广告/.test(document.getElementById('_list_').innerText));
    assertNoProblems(problems);

    assert.deepEqual(await homeAds(), []);
    assertNoProblems(frontProblems());
  });
});
