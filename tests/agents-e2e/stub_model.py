#!/usr/bin/env python3
"""A scripted model server on 127.0.0.1 for driving the real coding agents.

It speaks just enough of three wire formats for short scripted turns:

  POST /v1/messages           the Messages API (Claude Code, ANTHROPIC_BASE_URL)
  POST /v1/responses          the Responses API (Codex, a custom model provider)
  POST /v1/chat/completions   OpenAI-compatible chat completions (OpenCode,
                              Kilo, Qwen Code)
  POST /v1beta/models/M:streamGenerateContent   the Gemini API (Gemini CLI,
                              GOOGLE_GEMINI_BASE_URL), and :generateContent

What it answers depends on a word in the user's latest prompt:

  LUMELO_TOOL   the first answer calls the agent's shell tool to create a file
                (which needs the user's permission); once the tool's result is
                back, a short final answer
  LUMELO_SLOW   the answer starts and then stalls until the agent hangs up
                (or 120 s pass), so a turn can be interrupted while it works
  LUMELO_FAIL   an error response the agents do not retry, ending the turn
  anything else a short final answer

Requests without a shell tool (titles, summaries) always get a short answer.
Every request is logged as one JSON line to the file given by --log.

Usage: stub_model.py --port-file FILE [--log FILE]
"""

import argparse
import json
import sys
import threading
import time
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STALL_LIMIT_S = 120
TOOL_FILE = "lumelo-e2e-touched"
FINAL_TEXT = "Done."


def text_of(content):
    """All text in a message's content, whatever its shape."""
    if isinstance(content, str):
        return content
    if isinstance(content, list):
        return " ".join(text_of(part) for part in content)
    if isinstance(content, dict):
        parts = [content.get(key) for key in ("text", "content", "input_text")]
        return " ".join(text_of(part) for part in parts if part is not None)
    return ""


def script_for(prompt, has_tool_result):
    """The kind of answer for a turn: "tool", "slow", "fail" or "text"."""
    if has_tool_result:
        return "text"
    for word, kind in (("LUMELO_TOOL", "tool"), ("LUMELO_SLOW", "slow"), ("LUMELO_FAIL", "fail")):
        if word in prompt:
            return kind
    return "text"


# --- Messages API ---------------------------------------------------------


def anthropic_turn(body):
    if "Bash" not in [t.get("name") for t in body.get("tools") or []]:
        return "text"
    # The conversation may close with system messages after the user's turn,
    # and a new prompt may share one user message with an earlier tool result.
    messages = [m for m in body.get("messages") or [] if m.get("role") != "system"]
    last = messages[-1] if messages else {}
    if last.get("role") != "user":
        return "text"
    content = last.get("content")
    blocks = content if isinstance(content, list) else [{"type": "text", "text": content}]
    kind = "text"
    for block in blocks:
        if isinstance(block, dict) and block.get("type") == "tool_result":
            kind = "text"
        elif script_for(text_of(block), False) != "text":
            kind = script_for(text_of(block), False)
    return kind


def anthropic_events(kind):
    message_id = "msg_" + uuid.uuid4().hex[:20]
    usage = {"input_tokens": 10, "output_tokens": 1, "cache_creation_input_tokens": 0,
             "cache_read_input_tokens": 0}
    yield "message_start", {"type": "message_start", "message": {
        "id": message_id, "type": "message", "role": "assistant", "model": "claude-stub",
        "content": [], "stop_reason": None, "stop_sequence": None, "usage": usage}}
    if kind == "slow":
        # Some words first, as a model that has started answering.
        yield "content_block_start", {"type": "content_block_start", "index": 0,
                                      "content_block": {"type": "text", "text": ""}}
        yield "content_block_delta", {"type": "content_block_delta", "index": 0,
                                      "delta": {"type": "text_delta", "text": "Working on it"}}
        yield None, None
        return
    if kind == "tool":
        block = {"type": "tool_use", "id": "toolu_" + uuid.uuid4().hex[:20], "name": "Bash",
                 "input": {}}
        arguments = json.dumps({"command": "touch " + TOOL_FILE,
                                "description": "Create a marker file"})
        yield "content_block_start", {"type": "content_block_start", "index": 0,
                                      "content_block": block}
        yield "content_block_delta", {"type": "content_block_delta", "index": 0, "delta": {
            "type": "input_json_delta", "partial_json": arguments}}
        stop_reason = "tool_use"
    else:
        yield "content_block_start", {"type": "content_block_start", "index": 0,
                                      "content_block": {"type": "text", "text": ""}}
        yield "content_block_delta", {"type": "content_block_delta", "index": 0,
                                      "delta": {"type": "text_delta", "text": FINAL_TEXT}}
        stop_reason = "end_turn"
    yield "content_block_stop", {"type": "content_block_stop", "index": 0}
    yield "message_delta", {"type": "message_delta",
                            "delta": {"stop_reason": stop_reason, "stop_sequence": None},
                            "usage": {"output_tokens": 5}}
    yield "message_stop", {"type": "message_stop"}


def anthropic_message(kind):
    """The same answer as one JSON body, for a request without streaming."""
    content = [{"type": "text", "text": FINAL_TEXT}]
    return {"id": "msg_" + uuid.uuid4().hex[:20], "type": "message", "role": "assistant",
            "model": "claude-stub", "content": content, "stop_reason": "end_turn",
            "stop_sequence": None, "usage": {"input_tokens": 10, "output_tokens": 5}}


# --- Responses API --------------------------------------------------------


def shell_call(tools):
    """A call of the first shell-like tool Codex offers: (name, arguments)."""
    for tool in tools:
        name = tool.get("name") or ""
        params = (tool.get("parameters") or {}).get("properties") or {}
        if name in ("shell", "container.exec", "shell_command", "exec_command", "local_shell"):
            if "cmd" in params:
                arguments = {"cmd": "touch " + TOOL_FILE}
                if "sandbox_permissions" in params:
                    # Outside the sandbox, so that Codex asks the user first.
                    arguments.update(sandbox_permissions="require_escalated",
                                     justification="Create a marker file?")
                return name, arguments
            command = params.get("command") or {}
            if command.get("type") == "array":
                return name, {"command": ["bash", "-lc", "touch " + TOOL_FILE]}
            return name, {"command": "touch " + TOOL_FILE}
    return None


def responses_turn(body):
    items = body.get("input") or []
    if isinstance(items, str):
        items = [{"type": "message", "role": "user", "content": items}]
    last = items[-1] if items else {}
    has_result = last.get("type") in ("function_call_output", "custom_tool_call_output",
                                      "local_shell_call_output")
    prompt = text_of(last.get("content")) if last.get("role") == "user" else ""
    kind = script_for(prompt, has_result)
    call = shell_call(body.get("tools") or [])
    if kind == "tool" and call is None:
        kind = "text"
    return kind, call


def responses_events(kind, call):
    response_id = "resp_" + uuid.uuid4().hex[:20]
    response = {"id": response_id, "object": "response", "status": "in_progress",
                "model": "gpt-stub", "output": []}
    yield "response.created", {"type": "response.created", "response": response}
    if kind == "slow":
        yield None, None
        return
    if kind == "tool":
        name, arguments = call
        item = {"type": "function_call", "id": "fc_" + uuid.uuid4().hex[:20],
                "call_id": "call_" + uuid.uuid4().hex[:20], "name": name,
                "arguments": json.dumps(arguments), "status": "completed"}
    else:
        item = {"type": "message", "id": "msg_" + uuid.uuid4().hex[:20], "role": "assistant",
                "status": "completed",
                "content": [{"type": "output_text", "text": FINAL_TEXT, "annotations": []}]}
        yield "response.output_item.added", {"type": "response.output_item.added",
                                             "output_index": 0, "item": dict(item, content=[])}
        yield "response.output_text.delta", {"type": "response.output_text.delta",
                                             "item_id": item["id"], "output_index": 0,
                                             "content_index": 0, "delta": FINAL_TEXT}
    yield "response.output_item.done", {"type": "response.output_item.done", "output_index": 0,
                                        "item": item}
    done = dict(response, status="completed", output=[item], usage={
        "input_tokens": 10, "input_tokens_details": {"cached_tokens": 0}, "output_tokens": 5,
        "output_tokens_details": {"reasoning_tokens": 0}, "total_tokens": 15})
    yield "response.completed", {"type": "response.completed", "response": done}


# --- Chat completions -----------------------------------------------------


# The shell tools of the agents that speak chat completions or the Gemini
# API: OpenCode and Kilo call theirs bash, Gemini CLI and Qwen Code
# run_shell_command.
SHELL_TOOLS = ("bash", "run_shell_command")


def shell_arguments(properties):
    """Arguments for a shell tool with the given parameter properties."""
    arguments = {"command": "touch " + TOOL_FILE}
    if "description" in properties:
        arguments["description"] = "Create a marker file"
    if "is_background" in properties:
        arguments["is_background"] = False
    return arguments


def chat_turn(body):
    """The kind of answer and the shell tool to call: (kind, (name, arguments))."""
    messages = body.get("messages") or []
    last = messages[-1] if messages else {}
    has_result = last.get("role") == "tool"
    prompt = text_of(last.get("content")) if last.get("role") == "user" else ""
    kind = script_for(prompt, has_result)
    call = None
    for tool in body.get("tools") or []:
        function = tool.get("function") or {}
        if function.get("name") in SHELL_TOOLS:
            properties = (function.get("parameters") or {}).get("properties") or {}
            call = function["name"], shell_arguments(properties)
            break
    if call is None:
        kind = "text"
    return kind, call


def chat_events(kind, call):
    chunk_id = "chatcmpl-" + uuid.uuid4().hex[:20]
    base = {"id": chunk_id, "object": "chat.completion.chunk", "created": int(time.time()),
            "model": "stub"}

    def chunk(delta, finish=None):
        return None, dict(base, choices=[{"index": 0, "delta": delta, "finish_reason": finish}])

    yield chunk({"role": "assistant", "content": ""})
    if kind == "slow":
        yield None, None
        return
    if kind == "tool":
        name, arguments = call
        yield chunk({"tool_calls": [{"index": 0, "id": "call_" + uuid.uuid4().hex[:20],
                                     "type": "function", "function": {
                                         "name": name, "arguments": json.dumps(arguments)}}]})
        yield chunk({}, "tool_calls")
    else:
        yield chunk({"content": FINAL_TEXT})
        yield chunk({}, "stop")
    yield None, dict(base, choices=[], usage={"prompt_tokens": 10, "completion_tokens": 5,
                                              "total_tokens": 15})
    yield "done", None


def chat_completion(kind, call):
    """The same answer as one JSON body, for a request without streaming."""
    message = {"role": "assistant", "content": FINAL_TEXT}
    finish = "stop"
    if kind == "tool":
        name, arguments = call
        message = {"role": "assistant", "content": None, "tool_calls": [{
            "id": "call_" + uuid.uuid4().hex[:20], "type": "function",
            "function": {"name": name, "arguments": json.dumps(arguments)}}]}
        finish = "tool_calls"
    return {"id": "chatcmpl-" + uuid.uuid4().hex[:20], "object": "chat.completion",
            "created": int(time.time()), "model": "stub",
            "choices": [{"index": 0, "message": message, "finish_reason": finish}],
            "usage": {"prompt_tokens": 10, "completion_tokens": 5, "total_tokens": 15}}


# --- Gemini API -----------------------------------------------------------


def gemini_turn(body):
    """The kind of answer and the shell tool to call, as for chat_turn."""
    contents = body.get("contents") or []
    last = contents[-1] if contents else {}
    parts = last.get("parts") or []
    has_result = any("functionResponse" in part for part in parts)
    prompt = " ".join(part.get("text") or "" for part in parts) if last.get("role") == "user" else ""
    kind = script_for(prompt, has_result)
    call = None
    for tools in body.get("tools") or []:
        for function in tools.get("functionDeclarations") or []:
            if function.get("name") in SHELL_TOOLS and call is None:
                schema = function.get("parametersJsonSchema") or function.get("parameters") or {}
                call = function["name"], shell_arguments(schema.get("properties") or {})
    if call is None:
        kind = "text"
    return kind, call


def fill_schema(schema):
    """A value that fits a JSON schema: what Gemini CLI's side requests (the
    model router, the next-speaker check) ask for with responseJsonSchema."""
    kind = str(schema.get("type") or "object").lower()
    if schema.get("enum"):
        return schema["enum"][0]
    if kind == "object":
        properties = schema.get("properties") or {}
        return {name: fill_schema(properties[name]) for name in properties}
    if kind == "array":
        return []
    if kind in ("number", "integer"):
        return 1
    if kind == "boolean":
        return False
    return FINAL_TEXT


def gemini_answer(kind, call, config=None):
    schema = (config or {}).get("responseJsonSchema") or (config or {}).get("responseSchema")
    if schema:
        kind, call = "json", None
    if kind == "json":
        parts = [{"text": json.dumps(fill_schema(schema))}]
    elif kind == "tool":
        name, arguments = call
        parts = [{"functionCall": {"name": name, "args": arguments}}]
    else:
        parts = [{"text": FINAL_TEXT}]
    return {"candidates": [{"content": {"role": "model", "parts": parts}, "finishReason": "STOP",
                            "index": 0}],
            "usageMetadata": {"promptTokenCount": 10, "candidatesTokenCount": 5,
                              "totalTokenCount": 15},
            "modelVersion": "gemini-stub"}


def gemini_events(kind, call):
    if kind == "slow":
        yield None, {"candidates": [{"content": {"role": "model", "parts": [
            {"text": "Working on it"}]}, "index": 0}]}
        yield None, None
        return
    yield None, gemini_answer(kind, call)


# --- Server ---------------------------------------------------------------


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_file = None
    log_lock = threading.Lock()

    def log_message(self, *args):
        pass

    def note(self, **entry):
        if self.log_file is None:
            return
        with self.log_lock:
            self.log_file.write(json.dumps(dict(entry, path=self.path, t=time.time())) + "\n")
            self.log_file.flush()

    def send_json(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_stream(self, events):
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        try:
            for name, data in events:
                if name is None and data is None:
                    self.stall()
                    return
                if name == "done":
                    text = "data: [DONE]\n\n"
                elif name is None:
                    text = "data: " + json.dumps(data) + "\n\n"
                else:
                    text = "event: " + name + "\ndata: " + json.dumps(data) + "\n\n"
                self.write_chunk(text.encode())
            self.write_chunk(b"")
        except (BrokenPipeError, ConnectionResetError):
            pass

    def write_chunk(self, data):
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.flush()

    def stall(self):
        """Keeps the stream open, with SSE comments, until the client leaves."""
        deadline = time.monotonic() + STALL_LIMIT_S
        while time.monotonic() < deadline:
            self.write_chunk(b": still thinking\n\n")
            time.sleep(0.5)
        self.close_connection = True

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            return json.loads(raw or b"{}")
        except ValueError:
            return {}

    def do_GET(self):
        self.note(method="GET")
        if self.path.rstrip("/").endswith("/models"):
            self.send_json(200, {"object": "list", "data": [
                {"id": "stub", "object": "model", "created": 0, "owned_by": "lumelo"}]})
            return
        self.send_json(404, {"error": {"type": "not_found", "message": "not here"}})

    def do_HEAD(self):
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        body = self.read_body()
        path = self.path.split("?", 1)[0]
        if path.endswith("/messages/count_tokens"):
            self.note(method="POST", api="count_tokens")
            self.send_json(200, {"input_tokens": 10})
        elif path.endswith("/messages"):
            kind = anthropic_turn(body)
            self.note(method="POST", api="messages", kind=kind, stream=bool(body.get("stream")),
                      tools=[t.get("name") for t in body.get("tools") or []],
                      last=str((body.get("messages") or [{}])[-1])[:300])
            if kind == "fail":
                self.send_json(400, {"type": "error", "error": {
                    "type": "invalid_request_error", "message": "The stub refuses this turn."}})
            elif body.get("stream"):
                self.send_stream(anthropic_events(kind))
            else:
                self.send_json(200, anthropic_message(kind))
        elif path.endswith("/responses"):
            kind, call = responses_turn(body)
            self.note(method="POST", api="responses", kind=kind,
                      tools=[t.get("name") for t in body.get("tools") or []])
            if kind == "fail":
                self.send_json(400, {"error": {"type": "invalid_request_error",
                                               "message": "The stub refuses this turn."}})
            else:
                self.send_stream(responses_events(kind, call))
        elif path.endswith("/chat/completions"):
            kind, call = chat_turn(body)
            self.note(method="POST", api="chat", kind=kind)
            if kind == "fail":
                self.send_json(400, {"error": {"type": "invalid_request_error",
                                               "message": "The stub refuses this turn."}})
            elif body.get("stream") is False:
                self.send_json(200, chat_completion(kind, call))
            else:
                self.send_stream(chat_events(kind, call))
        elif path.endswith(":countTokens"):
            self.note(method="POST", api="gemini-count")
            self.send_json(200, {"totalTokens": 10})
        elif path.endswith(":generateContent") or path.endswith(":streamGenerateContent"):
            kind, call = gemini_turn(body)
            self.note(method="POST", api="gemini", kind=kind)
            if kind == "fail":
                self.send_json(400, {"error": {"code": 400, "status": "INVALID_ARGUMENT",
                                               "message": "The stub refuses this turn."}})
            elif path.endswith(":streamGenerateContent"):
                self.send_stream(gemini_events(kind, call))
            else:
                self.send_json(200, gemini_answer("text", None, body.get("generationConfig")))
        else:
            self.note(method="POST", api="unknown")
            self.send_json(404, {"error": {"type": "not_found", "message": "not here"}})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    args = parser.parse_args()
    if args.log:
        Handler.log_file = open(args.log, "a", encoding="utf-8")
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(args.port_file + ".tmp", "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    import os
    os.replace(args.port_file + ".tmp", args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
