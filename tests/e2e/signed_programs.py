#!/usr/bin/env python3
"""Code signing as the build does it when given a certificate, with a throwaway certificate and
a loopback time-stamp server made for the run.

usage: signed_programs.py MAKENSIS INSTALLER_SCRIPT ARCH VERSION PROGRAMS PAGES SIGN_SCRIPT
                          FIXTURE_DIR WORK_DIR

Copies of the built miravolt.exe and update.exe (from PROGRAMS) are signed by SIGN_SCRIPT, the
script the build runs after linking them, with the environment the build gives it; makensis
then builds the installer from them with INSTALLER_SCRIPT and the same defines as the build,
signing the uninstaller and the installer through the same script. Every signature is checked
with osslsigncode against the run's certificate and time-stamp authority, in the installer and
in what it installs under Wine (a folder under WORK_DIR, uninstalled at the end). The failures
are checked on small files: a file that cannot be signed is gone, and so is an installer whose
signing failed. FIXTURE_DIR holds installed_probe.exe; WORK_DIR is emptied and used for all
files.
"""
import http.server
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache of the imported tests beside the sources
import installer_e2e  # noqa: E402

PASSWORD = "it's a $secret"  # blanks, a quote and a dollar: the script passes it unharmed
PUBLISHER = "Miravolt Test Publisher"
RUN_TIMEOUT_S = 300


class TimeStampServer:
    """An RFC 3161 time-stamp authority on 127.0.0.1: each query is answered by `openssl ts`
    with the run's authority certificate, up to ANSWERS of them; later ones fail with status
    500. Bounded in requests and time."""

    MAX_REQUESTS = 20
    LIFETIME_S = 600

    def __init__(self, work_dir, config, answers=MAX_REQUESTS):
        self.queries = 0
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            timeout = 10

            def do_POST(self):
                server.queries += 1
                query = os.path.join(work_dir, "query.tsq")
                reply = os.path.join(work_dir, "reply.tsr")
                length = min(int(self.headers.get("Content-Length", "0")), 64 * 1024)
                with open(query, "wb") as f:
                    f.write(self.rfile.read(length))
                body = b""
                made = None
                if server.queries <= answers:
                    made = subprocess.run(["openssl", "ts", "-reply", "-config", config,
                                           "-queryfile", query, "-out", reply],
                                          capture_output=True, timeout=60)
                if made and made.returncode == 0:
                    with open(reply, "rb") as f:
                        body = f.read()
                self.send_response(200 if body else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.timeout = 0.2
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        deadline = time.time() + self.LIFETIME_S
        while not self.stopping and self.queries < self.MAX_REQUESTS and time.time() < deadline:
            self.httpd.handle_request()

    def stop(self):
        self.stopping = True
        self.thread.join(timeout=10)
        self.httpd.server_close()


def run(args, env=None, cwd=None):
    """Runs a command to its end: (exit code, stdout and stderr as text)."""
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                          cwd=cwd, timeout=RUN_TIMEOUT_S)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def make_certificates(folder):
    """The publisher's self-signed code-signing certificate in a PKCS#12 file protected by
    PASSWORD, and a self-signed time-stamp authority with its `openssl ts` configuration.
    Returns (pkcs12, publisher certificate, authority certificate, authority configuration)."""
    def self_signed(name, usage):
        key = os.path.join(folder, name + ".key")
        cert = os.path.join(folder, name + ".crt")
        code, out = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                         "-keyout", key, "-out", cert, "-subj", "/CN=" + usage[0],
                         "-addext", "keyUsage=critical,digitalSignature",
                         "-addext", "extendedKeyUsage=" + usage[1]])
        if code != 0:
            raise RuntimeError("openssl req failed: " + out)
        return key, cert

    key, cert = self_signed("publisher", (PUBLISHER, "codeSigning"))
    pkcs12 = os.path.join(folder, "publisher.p12")
    env = dict(os.environ, P12_PASSWORD=PASSWORD)
    code, out = run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pkcs12,
                     "-passout", "env:P12_PASSWORD"], env=env)
    if code != 0:
        raise RuntimeError("openssl pkcs12 failed: " + out)
    os.remove(key)

    tsa_key, tsa_cert = self_signed("tsa", ("Miravolt Test Time Stamps", "critical,timeStamping"))
    config = os.path.join(folder, "tsa.cnf")
    with open(config, "w") as f:
        f.write("[ tsa ]\ndefault_tsa = tsa_config\n[ tsa_config ]\n"
                "serial = %s\ncrypto_device = builtin\nsigner_cert = %s\nsigner_key = %s\n"
                "signer_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                "digests = sha1, sha256, sha384, sha512\naccuracy = secs:1\n"
                "ess_cert_id_chain = no\ness_cert_id_alg = sha256\n"
                % (os.path.join(folder, "tsa.serial"), tsa_cert, tsa_key))
    return pkcs12, cert, tsa_cert, config


class Signing:
    def __init__(self, args, work_dir):
        (self.makensis, self.nsi, self.arch, self.version, self.programs, self.pages,
         self.script, fixture_dir) = args
        self.work_dir = work_dir
        keys = os.path.join(work_dir, "keys")
        os.makedirs(keys)
        self.pkcs12, self.cert, self.tsa_cert, self.tsa_config = make_certificates(keys)
        self.installer_case = installer_e2e.Case(os.path.join(work_dir, "out"), fixture_dir,
                                                 self.version, self.version, work_dir)
        self.failures = self.installer_case.failures

    def check(self, condition, message):
        self.installer_case.check(condition, message)

    def env(self, timestamp_url="", **changes):
        """The environment the build gives the signing script and makensis."""
        env = dict(os.environ, MIRAVOLT_SIGN_PKCS12=self.pkcs12, MIRAVOLT_SIGN_PASSWORD=PASSWORD,
                   MIRAVOLT_SIGN_TIMESTAMP_URL=timestamp_url)
        env.update(changes)
        return {name: value for name, value in env.items() if value is not None}

    def sign(self, files, env):
        return run(["bash", self.script] + files, env=env)

    def build_installer(self, programs, outfile, env):
        """makensis as the installer rule of the build runs it with a certificate."""
        return run([self.makensis, "-V2", "-DVERSION=" + self.version, "-DARCH=" + self.arch,
                    "-DPROGRAMS=" + programs, "-DPAGES=" + self.pages, "-DOUTFILE=" + outfile,
                    "-DSIGN_SCRIPT=" + self.script, self.nsi], env=env)

    def verify(self, path):
        """osslsigncode's verdict on path: a signature by the run's publisher, time-stamped
        by the run's authority, over the file as it is. Returns a failure text or None."""
        if not os.path.isfile(path):
            return "missing"
        code, out = run(["osslsigncode", "verify", "-CAfile", self.cert,
                         "-TSA-CAfile", self.tsa_cert, "-in", path])
        wanted = ("Subject: /CN=" + PUBLISHER, "Timestamp Server Signature verification: ok",
                  "Signature verification: ok", "Number of verified signatures: 1")
        missing = [line for line in wanted if line not in out]
        if code != 0 or missing:
            return "exit code %d, without %r:\n%s" % (code, missing, out)
        return None

    def check_signed(self, path, what):
        failure = self.verify(path)
        self.check(failure is None, "%s: %s" % (what, failure))


def closed_port_url():
    """A loopback URL at which nothing listens."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    return "http://127.0.0.1:%d/" % port


def failures(signing):
    """A file the script cannot sign is removed, and the script ends with 1; an installer whose
    uninstaller or whose own file cannot be signed is not written, and makensis fails."""
    folder = os.path.join(signing.work_dir, "failures")
    os.makedirs(folder)
    rows = [
        ("wrong password", {"MIRAVOLT_SIGN_PASSWORD": "not " + PASSWORD}),
        ("no password", {"MIRAVOLT_SIGN_PASSWORD": None}),
        ("no certificate named", {"MIRAVOLT_SIGN_PKCS12": ""}),
        ("missing certificate", {"MIRAVOLT_SIGN_PKCS12": os.path.join(folder, "none.p12")}),
        ("time-stamp server down", {"MIRAVOLT_SIGN_TIMESTAMP_URL": closed_port_url()}),
    ]
    update_exe = os.path.join(signing.programs, "update.exe")
    for name, changes in rows:
        program = os.path.join(folder, name.replace(" ", "-") + ".exe")
        shutil.copy(update_exe, program)
        code, out = signing.sign([program], signing.env(**changes))
        signing.check(code == 1 and not os.path.exists(program),
                      "%s: exit code %d, file %s\n%s" % (
                          name, code, "kept" if os.path.exists(program) else "removed", out))

    # Stand-in programs keep the packing short: the uninstaller's signing fails all the same.
    programs = os.path.join(folder, "programs")
    os.makedirs(programs)
    for program in ("miravolt.exe", "update.exe"):
        with open(os.path.join(programs, program), "wb") as f:
            f.write(b"MZ stand-in")
    # The uninstaller is signed first: a server that answers once stamps it and then fails
    # the installer's own signature.
    tsa = TimeStampServer(folder, signing.tsa_config, answers=1)
    try:
        rows = [
            ("the uninstaller's signing fails",
             signing.env(MIRAVOLT_SIGN_PASSWORD="not " + PASSWORD)),
            ("the installer's signing fails", signing.env(timestamp_url=tsa.url)),
        ]
        for index, (name, env) in enumerate(rows):
            outfile = os.path.join(folder, "setup-%d.exe" % index)
            code, out = signing.build_installer(programs, outfile, env)
            signing.check(code != 0 and not os.path.exists(outfile),
                          "makensis when %s: exit code %d, installer %s\n%s" % (
                              name, code, "written" if os.path.exists(outfile) else "absent",
                              out))
    finally:
        tsa.stop()


def signed_release(signing):
    """The programs signed after linking, the installer built from them signing its
    uninstaller and itself: all four carry the publisher's time-stamped signature, and the
    installer installs exactly the signed programs."""
    tsa = TimeStampServer(os.path.join(signing.work_dir, "keys"), signing.tsa_config)
    try:
        env = signing.env(timestamp_url=tsa.url)
        programs = os.path.join(signing.work_dir, "programs")
        os.makedirs(programs)
        signed = []
        for name in ("miravolt.exe", "update.exe"):
            shutil.copy(os.path.join(signing.programs, name), programs)
            signed.append(os.path.join(programs, name))
        code, out = signing.sign(signed, env)
        signing.check(code == 0, "signing the programs: exit code %d\n%s" % (code, out))
        out_dir = os.path.join(signing.work_dir, "out")
        os.makedirs(out_dir)
        installer = os.path.join(out_dir, "miravolt-setup.exe")
        code, out = signing.build_installer(programs, installer, env)
        signing.check(code == 0, "makensis: exit code %d\n%s" % (code, out))
    finally:
        tsa.stop()
    for path in signed + [installer]:
        signing.check_signed(path, os.path.basename(path))
    if signing.failures:
        return

    case = signing.installer_case
    if not case.install_current(os.path.join(signing.work_dir, "installed")):
        return
    for path in signed:
        with open(path, "rb") as built, open(case.installed(os.path.basename(path)), "rb") as got:
            signing.check(built.read() == got.read(),
                          "installed %s is not the signed one" % os.path.basename(path))
    signing.check_signed(case.installed("uninstall.exe"), "installed uninstaller")


def main():
    if len(sys.argv) != 10:
        print(__doc__)
        return 2
    work_dir = sys.argv[9]
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    signing = Signing(sys.argv[1:9], work_dir)
    try:
        failures(signing)
        signed_release(signing)
    finally:
        signing.installer_case.finish()
    signing.check(signing.installer_case.entry() is None, "the installation outlived the test")
    for failure in signing.failures:
        print("FAILED: " + failure)
    print("signed programs: %s" % ("failed" if signing.failures else "ok"))
    return 1 if signing.failures else 0


if __name__ == "__main__":
    sys.exit(main())
