// Runs the glTF validator over the files named on the command line (.glb,
// or .gltf with its buffer beside it) and prints every message it gives.
// Exits with 1 when any file has an error or a warning, 2 when the
// validator cannot be loaded, else 0.
//
//     GLTF_VALIDATOR=FOLDER node validate.js FILE...
//
// FOLDER is the installed gltf-validator package: ctest sets it to the one
// that tests/gltf/install_validator.sh installs in the build folder.
// Without it, node looks for the package as it does for any require.
'use strict';

const fs = require('fs');
const path = require('path');

const where = process.env.GLTF_VALIDATOR || 'gltf-validator';
let validator;
try {
    validator = require(where);
} catch (e) {
    console.error(`validate.js: the gltf-validator package does not load from ${where}: ${e.message.split('\n')[0]}`);
    process.exit(2);
}

// The buffer a .gltf names, read from beside it; the uri is decoded first.
function readBeside(file) {
    return (uri) => new Promise((resolve, reject) => {
        fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (err, data) => {
            if (err) reject(err.toString());
            else resolve(new Uint8Array(data));
        });
    });
}

async function validate(file) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 0,
        externalResourceFunction: readBeside(file),
    });
    const issues = report.issues;
    for (const m of issues.messages) {
        const severity = ['error', 'warning', 'info', 'hint'][m.severity] || m.severity;
        console.log(`${file}: ${severity} ${m.code} ${m.pointer || ''}: ${m.message}`);
    }
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings`);
    return issues.numErrors === 0 && issues.numWarnings === 0;
}

(async () => {
    let ok = true;
    for (const file of process.argv.slice(2)) {
        try {
            ok = (await validate(file)) && ok;
        } catch (e) {
            console.log(`${file}: not validated: ${e}`);
            ok = false;
        }
    }
    process.exit(ok ? 0 : 1);
})();
