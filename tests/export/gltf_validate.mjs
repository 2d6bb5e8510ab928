// Runs the reference glTF validator over one .gltf or .glb file and prints one line of JSON:
// the error and warning counts and the messages of both.
// Usage: node gltf_validate.mjs VALIDATOR_FOLDER FILE
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const [, , validatorFolder, file] = process.argv;
const require = createRequire(path.join(validatorFolder, 'package.json'));
const validator = require('gltf-validator');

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
console.log(JSON.stringify({
  errors: report.issues.numErrors,
  warnings: report.issues.numWarnings,
  messages,
}));
