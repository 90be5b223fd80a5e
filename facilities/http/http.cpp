/*
 * Implements the four http commands over a map of requests keyed by rid, all guarded by mutex_.
 * fetch checks the URL against the caller's scope and stores a Request. send marks it sent, parks
 * the reply for the head and starts a detached thread that runs perform. read_body answers from
 * the stored response or parks its reply until then, and cancel sets the flag that perform polls.
 * workers_ counts running threads, so the destructor can cancel what is listed and wait until
 * every thread has stopped using the facility.
 */
#include "http.hpp"

#include <atomic>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include <app_context/authorisation.hpp>
#include <webshell/app.hpp>
#include <webshell/command.hpp>

namespace http {

// Held through shared_ptr, so a worker thread keeps the request alive after it leaves the map.
struct HttpFacility::Request {
  Request(std::uint32_t rid, std::string owner, RequestSpec spec)
      : rid(rid), owner(std::move(owner)), spec(std::move(spec)) {}

  const std::uint32_t rid;
  const std::string owner;  // the web view that prepared it
  const RequestSpec spec;
  // Atomic because perform reads it on the worker thread without the lock.
  std::atomic<bool> cancelled{false};

  // Under the facility's lock.
  bool sent = false;
  // Set by run when perform succeeds; once present, read_body answers at once.
  std::optional<Response> response;
  // Replies parked until run finishes: heads are answered with the head, bodies with the bytes.
  std::vector<webshell::Reply> waiting_for_head, waiting_for_body;
};

namespace {

// Headers become [name, value] pairs in the response's order; the rid is included for the page.
nlohmann::json head_of(const Response& response, std::uint32_t rid) {
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, value] : response.headers) headers.push_back({name, value});
  return {{"status", response.status}, {"statusText", response.status_text}, {"url", response.url},
          {"headers", std::move(headers)}, {"rid", rid}};
}

// Each byte becomes a number 0 to 255, for example "Hi" becomes [72, 105].
nlohmann::json bytes_of(const std::string& body) {
  return nlohmann::json(std::vector<std::uint8_t>(body.begin(), body.end()));
}

}  // namespace

HttpFacility::HttpFacility(Limits limits) : limits_(limits) {}

HttpFacility::~HttpFacility() {
  // Every listed request is marked cancelled so perform can stop early. The wait then blocks until
  // each worker has decremented workers_.
  std::unique_lock lock(mutex_);
  closing_ = true;
  for (auto& [rid, request] : requests_) request->cancelled = true;
  workers_done_.wait(lock, [this] { return workers_ == 0; });
}

void HttpFacility::register_commands(webshell::CommandRegistry& registry) {
  registry.add("http|fetch", [this](webshell::App& app, const webshell::CallContext& call, nlohmann::json args,
                                    webshell::Reply reply) { fetch(app, call, args, std::move(reply)); });
  registry.add("http|fetch_send", [this](webshell::App&, const webshell::CallContext& call, nlohmann::json args,
                                         webshell::Reply reply) { send(call, args, std::move(reply)); });
  registry.add("http|fetch_read_body", [this](webshell::App&, const webshell::CallContext& call, nlohmann::json args,
                                              webshell::Reply reply) { read_body(call, args, std::move(reply)); });
  registry.add("http|fetch_cancel", [this](webshell::App&, const webshell::CallContext& call, nlohmann::json args,
                                           webshell::Reply reply) { cancel(call, args, std::move(reply)); });
}

void HttpFacility::fetch(webshell::App& app, const webshell::CallContext& call, const nlohmann::json& args,
                         webshell::Reply reply) {
  // A non-object, or one without the key, both land on args.end().
  const auto config = args.is_object() ? args.find("clientConfig") : args.end();
  if (config == args.end()) return reply.reject("invalid args: `clientConfig` must be an object");
  auto spec = parse_client_config(*config);
  if (!spec) return reply.reject(spec.error());
  // The scope comes from the app's authorisation for this facility's name and the call's grants; a
  // refusal is passed back unchanged.
  const auto scope = app_context::collect_scope(app.context().authorisation, name(), call.grants);
  if (auto refusal = app_context::check_http_url(scope, spec.value().url)) return reply.reject(*refusal);

  std::lock_guard lock(mutex_);
  const std::uint32_t rid = next_rid_++;
  // The owner is the calling web view; find compares it on every later call.
  requests_.emplace(rid, std::make_shared<Request>(rid, call.webview_label, std::move(spec).value()));
  reply.resolve(rid);
}

// The caller must hold mutex_.
std::shared_ptr<HttpFacility::Request> HttpFacility::find(const webshell::CallContext& call, const nlohmann::json& args,
                                                          webshell::Reply& reply) {
  const auto rid = args.is_object() ? args.find("rid") : args.end();
  // Only integers from 0 to 4294967295 are accepted; -1, 4294967296 and 3.5 are all rejected.
  if (rid == args.end() || !rid->is_number_integer() || rid->get<std::int64_t>() < 0 ||
      rid->get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    reply.reject("invalid args: `rid` must be a request id");
    return nullptr;
  }
  const auto found = requests_.find(static_cast<std::uint32_t>(rid->get<std::int64_t>()));
  // Another view's request gets the same message as an unknown id, so the two cannot be told
  // apart.
  if (found == requests_.end() || found->second->owner != call.webview_label) {
    reply.reject("no request with id " + rid->dump());
    return nullptr;
  }
  return found->second;
}

void HttpFacility::send(const webshell::CallContext& call, const nlohmann::json& args, webshell::Reply reply) {
  std::lock_guard lock(mutex_);
  auto request = find(call, args, reply);
  if (!request) return;
  if (request->sent) return reply.reject("request " + std::to_string(request->rid) + " was sent already");
  request->sent = true;
  // This reply is answered only by run, with the head.
  request->waiting_for_head.push_back(std::move(reply));
  // Counted before the thread starts, so the destructor cannot see zero while a thread is about to
  // run.
  ++workers_;
  try {
    std::thread([this, request] { run(request); }).detach();
  } catch (const std::system_error& error) {
    --workers_;
    requests_.erase(request->rid);
    request->waiting_for_head.back().reject(std::string("the request could not be started: ") + error.what());
  }
}

void HttpFacility::run(std::shared_ptr<Request> request) {
  // perform runs without the lock and polls the cancelled flag.
  auto outcome = perform(request->spec, limits_, [request] { return request->cancelled.load(); });
  std::vector<webshell::Reply> heads, bodies;
  {
    std::lock_guard lock(mutex_);
    heads = std::move(request->waiting_for_head);
    bodies = std::move(request->waiting_for_body);
    if (outcome) {
      request->response = outcome.value();
      // A waiting read_body takes the body now, so the request is finished; otherwise it stays
      // listed for a later read_body.
      if (!bodies.empty()) requests_.erase(request->rid);
    } else {
      requests_.erase(request->rid);
    }
  }
  // Replies are answered outside the lock.
  for (auto& reply : heads) {
    outcome ? reply.resolve(head_of(outcome.value(), request->rid)) : reply.reject(outcome.error());
  }
  for (auto& reply : bodies) {
    outcome ? reply.resolve(bytes_of(outcome.value().body)) : reply.reject(outcome.error());
  }
  // Decremented last, after every use of the facility's state, and notified for the destructor's
  // wait.
  std::lock_guard lock(mutex_);
  --workers_;
  workers_done_.notify_all();
}

void HttpFacility::read_body(const webshell::CallContext& call, const nlohmann::json& args, webshell::Reply reply) {
  std::unique_lock lock(mutex_);
  auto request = find(call, args, reply);
  if (!request) return;
  // Reading a body before send is refused.
  if (!request->sent) return reply.reject("request " + std::to_string(request->rid) + " was not sent");
  if (!request->response) {
    // Parked; run answers it with the bytes or the error.
    request->waiting_for_body.push_back(std::move(reply));
    return;
  }
  // The local shared_ptr keeps the response alive for the resolve after the erase and unlock.
  requests_.erase(request->rid);
  lock.unlock();
  reply.resolve(bytes_of(request->response->body));
}

void HttpFacility::cancel(const webshell::CallContext& call, const nlohmann::json& args, webshell::Reply reply) {
  std::lock_guard lock(mutex_);
  auto request = find(call, args, reply);
  if (!request) return;
  // A request still running stays listed; run removes it when perform returns.
  request->cancelled = true;
  // One not sent yet, or answered already, has nothing running: it simply goes.
  if (!request->sent || request->response) requests_.erase(request->rid);
  reply.resolve(nullptr);
}

}  // namespace http
