// A picture of a web page's art, as the headless browser of the browser test
// shows it.
//
//   usage: node tests/browser/screenshot.mjs PAGE.html PICTURE.png
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from './browser.mjs';

const [page, picture] = process.argv.slice(2);
if (!page || !picture) {
  console.error('usage: node screenshot.mjs PAGE.html PICTURE.png');
  process.exit(2);
}
const browser = await launchBrowser();
try {
  const tab = await browser.browser.newPage();
  await tab.setViewport({ width: 800, height: 600, deviceScaleFactor: 1 });
  await tab.goto(pathToFileURL(resolve(page)).href, { waitUntil: 'load' });
  const art = await tab.$('.screen');
  await art.screenshot({ path: picture });
} finally {
  await browser.close();
}
