"""Signing in to a web drive: a connection test left unfinished in the browser, its window closed, then the sign-in
window, against a stand-in for the provider on 127.0.0.1 and a browser that follows the provider's redirect."""
import base64
import hashlib
import json
import os
import re
import shutil
import socket
import stat
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import JourneyFailure, wait_until
from steps import choose_in_menu, close_window, open_popover, open_tab, stored_settings

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")


class _Provider:
    """The provider's authorisation and token endpoints. The first sign-in page is left alone by the user (a plain
    page); later ones send the browser back to the app with a code, which the token endpoint trades for tokens
    once the PKCE verifier matches."""

    def __init__(self):
        self.pages = 0
        self.exchanges = []
        self.problems = []
        self._codes = {}
        provider = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = dict(urllib.parse.parse_qsl(url.query))
                if url.path != "/authorize":
                    return self._answer(404, b"")
                provider.pages += 1
                if provider.pages == 1:
                    return self._answer(200, b"<html><body>Sign in to Google</body></html>")
                code = "code-%d" % provider.pages
                provider._codes[code] = (query.get("redirect_uri"), query.get("code_challenge"))
                back = "%s?%s" % (query["redirect_uri"],
                                  urllib.parse.urlencode({"code": code, "state": query.get("state", "")}))
                self.send_response(302)
                self.send_header("Location", back)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_POST(self):
                form = dict(urllib.parse.parse_qsl(self.rfile.read(int(self.headers.get("Content-Length", 0)))
                                                   .decode()))
                redirect, challenge = provider._codes.pop(form.get("code"), (None, None))
                verifier = form.get("code_verifier", "").encode()
                expected = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).rstrip(b"=").decode()
                if redirect is None or form.get("redirect_uri") != redirect or expected != challenge:
                    provider.problems.append("token request refused: %r" % form)
                    return self._answer(400, b'{"error":"invalid_grant"}')
                provider.exchanges.append(form)
                self._answer(200, json.dumps({"access_token": "e2e-access", "token_type": "Bearer",
                                              "expires_in": 3600, "refresh_token": "e2e-refresh"}).encode())

            def _answer(self, status, body):
                self.send_response(status)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self._server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = "http://127.0.0.1:%d" % self._server.server_address[1]
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def stop(self):
        self._server.shutdown()
        self._server.server_close()


def _point_the_app_at(session, provider):
    """The app's strings tables with Google Drive's endpoints at the stand-in, and an xdg-open that hands each page
    to a browser that follows redirects, noting every address it is given."""
    resources = os.path.join(session.root, "resources")
    shutil.copytree(RESOURCES, resources)
    for language in os.listdir(resources):
        table = os.path.join(resources, language, "Localizable.strings")
        if not os.path.isfile(table):
            continue
        with open(table, encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r'^"google_drive_auth_url" = ".*";$', '"google_drive_auth_url" = "%s/authorize";' % provider.base,
                      text, flags=re.M)
        text = re.sub(r'^"google_drive_token_url" = ".*";$', '"google_drive_token_url" = "%s/token";' % provider.base,
                      text, flags=re.M)
        with open(table, "w", encoding="utf-8") as f:
            f.write(text)
    opened = os.path.join(session.root, "browser-opened")
    tools = os.path.join(session.root, "bin")
    os.makedirs(tools)
    opener = os.path.join(tools, "xdg-open")
    # Like a browser it returns at once and goes on loading the page (and the redirect) on its own.
    follow = ("import sys, urllib.request; "
              "urllib.request.build_opener(urllib.request.ProxyHandler({})).open(sys.argv[1], timeout=30).read()")
    with open(opener, "w", encoding="utf-8") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n(%s -c "%s" "$1" >/dev/null 2>&1 &)\nexit 0\n'
                % (opened, sys.executable, follow))
    os.chmod(opener, stat.S_IRWXU)
    session.env["WISP_RESOURCES_DIR"] = resources
    session.env["PATH"] = tools + os.pathsep + session.env.get("PATH", "")
    return opened


def _checked(node):
    import pyatspi
    return node.getState().contains(pyatspi.STATE_CHECKED)


def _pages_opened(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip()]


def _listening(page):
    """Whether the app's redirect listener named in a sign-in page's address still takes connections."""
    redirect = urllib.parse.urlsplit(dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(page).query))["redirect_uri"])
    try:
        socket.create_connection(("127.0.0.1", redirect.port), timeout=5).close()
        return True
    except ConnectionRefusedError:
        return False


def journey_cloud_sign_in(session):
    provider = _Provider()
    try:
        opened = _point_the_app_at(session, provider)
        with session.step("start with the provider's stand-in"):
            if session.quit_app() != 0:
                raise JourneyFailure("the first start did not quit cleanly")
            session.launch()
            open_popover(session)
        with session.step("choose Google Drive"):
            open_tab(session, "Cloud Sync")
            session.press("push button", "Configure")
            settings = session.window("Cloud Sync", timeout=15)
            session.press("check box", "Enable Cloud Sync", within=settings)
            choose_in_menu(session, "Cloud Drive", "Google Drive", within=settings)
            session.find("label", "Not signed in", within=settings, timeout=15)
        with session.step("test the connection and leave the browser"):
            session.press("push button", "Test Connection", within=settings)
            page = wait_until(lambda: _pages_opened(opened), timeout=15, what="the browser to be asked")[0]
            session.find("label", "Testing…", within=settings)
            if not _listening(page):
                raise JourneyFailure("the connection test is not waiting for the browser")
        with session.step("close the window: the test ends with it"):
            close_window(session, "Cloud Sync")
            wait_until(lambda: not _listening(page), timeout=5, what="the test's listener to close")
        with session.step("another drive in the settings, Google Drive chosen on its card"):
            # The sign-in window then highlights Dropbox: only the card a screen reader turns on makes it sign in
            # to Google Drive.
            session.press("push button", "Configure")
            settings = session.window("Cloud Sync", timeout=15)
            choose_in_menu(session, "Cloud Drive", "Dropbox", within=settings)
            close_window(session, "Cloud Sync")
            session.press("push button", "Sign In")
            window = session.window("Sign In to a Cloud Drive", timeout=15)
            if not _checked(session.find("radio button", "Dropbox", within=window)):
                raise JourneyFailure("the sign-in window does not start on the configured drive")
            card = session.find("radio button", "Google Drive", within=window)
            session.activate(card)
            wait_until(lambda: _checked(card), what="the Google Drive card to be chosen")
            if _checked(session.find("radio button", "Dropbox", within=window)):
                raise JourneyFailure("two drive cards are chosen")
        with session.step("sign in through the sign-in window"):
            session.press("push button", "Connect", within=window)
            session.find("label", "Signed in successfully", within=window, timeout=30)
            pages = _pages_opened(opened)
            if len(pages) != 2:
                raise JourneyFailure("the browser was asked to open %r" % pages)
            wait_until(lambda: not session._showing(window), timeout=15, what="the sign-in window to close itself")
        with session.step("the drive is signed in"):
            def stored():
                data = stored_settings(session).get("CloudSyncConfiguration")
                return json.loads(base64.b64decode(data)) if data else None
            configuration = wait_until(stored, what="the cloud settings")
            if (configuration.get("provider"), configuration.get("accessToken")) != ("GoogleDrive", "e2e-access"):
                raise JourneyFailure("the stored cloud settings are %r" % configuration)
            session.press("push button", "Configure")
            settings = session.window("Cloud Sync", timeout=15)
            session.find("label", "Signed in", within=settings, timeout=15)
            if provider.problems or len(provider.exchanges) != 1:
                raise JourneyFailure("the provider saw %r and traded %d codes" % (provider.problems,
                                                                                  len(provider.exchanges)))
    finally:
        provider.stop()
