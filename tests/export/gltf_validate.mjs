// Runs the reference glTF validator over .gltf and .glb files, one after the other in this one
// process (starting Node and the validator takes longer than checking most files), and prints one
// line of JSON per file in their order: the file, the error and warning counts and the messages
// of both, or the failure that kept the validator from a verdict.
// Usage: node gltf_validate.mjs VALIDATOR_FOLDER FILE...
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const [, , validatorFolder, ...files] = process.argv;
const require = createRequire(path.join(validatorFolder, 'package.json'));
const validator = require('gltf-validator');

async function validate(file) {
  const folder = path.dirname(file);
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        try {
          resolve(new Uint8Array(fs.readFileSync(path.join(folder, decodeURIComponent(uri)))));
        } catch (error) {
          reject(error.toString());
        }
      }),
  });
  const messages = report.issues.messages
    .filter((message) => message.severity <= 1)
    .map((message) => `${message.severity === 0 ? 'error' : 'warning'} ${message.code} ` +
                      `${message.pointer ?? ''} ${message.message}`);
  return {
    file,
    errors: report.issues.numErrors,
    warnings: report.issues.numWarnings,
    messages,
  };
}

for (const file of files) {
  let verdict;
  try {
    verdict = await validate(file);
  } catch (error) {
    verdict = { file, failure: String(error) };
  }
  console.log(JSON.stringify(verdict));
}
