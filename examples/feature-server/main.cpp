// terravex-feature-server: serves GeoJSON files as OGC API Features and as
// WFS 2.0 in every CRS of a Terravex configuration.
//
//   terravex-feature-server --config FILE --proj-dir DIR --data FILE.geojson
//                           [--data ...] [--host 127.0.0.1] [--port 8080]
//                           [--threads 16]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include <httplib.h>

#include <terravex/terravex.h>

#include "CrsOffer.h"
#include "Service.h"

namespace {

// Loads a CRS configuration and GeoJSON files once at start, then answers HTTP requests from them
// until a signal stops it. Options flow from readOptions into loadConfig; the resulting
// configuration feeds the CrsOffer, and that feeds the Service to which the collections are added.
// configure prepares the HTTP server before main registers the routes, binds and listens. Main
// spends the serving time inside listen_after_bind, while a second thread waits for the stop
// signal. Setup failures exit with 2, listening failures with 1.
const char* const kUsage =
    "usage: terravex-feature-server --config FILE --proj-dir DIR --data FILE.geojson\n"
    "                               [--data ...] [--host 127.0.0.1] [--port 8080]\n"
    "                               [--threads 16]\n";

// The three members without a default stay empty until given, which is how readOptions finds a
// missing one. The default host is loopback, so other machines can connect only after --host names
// another address.
struct Options {
    std::string config;
    std::string projDir;
    std::vector<std::string> data;
    std::string host = "127.0.0.1";
    int port = 8080;
    int threads = 16;
};

// A number from min to max, or -1.
int readInt(const std::string& text, int min, int max) {
    // Six digits at most keep std::stoi from overflowing, and digits alone rule out a sign, so -1
    // can only mean failure. For a port, "70000" passes here and fails the range below; "0008080"
    // is refused for its length.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    const int value = std::stoi(text);
    return value < min || value > max ? -1 : value;
}

// Reads the command line; a message on stderr and false for a bad one.
bool readOptions(int argc, char** argv, Options& options) {
    for (int k = 1; k < argc; ++k) {
        const std::string name = argv[k];
        if (name == "--help" || name == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        // Checked before the ++k below, which would otherwise run past the arguments. The next
        // word is taken as the value whatever it looks like: "--config --data" sets config to
        // "--data".
        if (k + 1 >= argc) {
            std::cerr << "terravex-feature-server: " << name << " needs a value\n" << kUsage;
            return false;
        }
        const std::string value = argv[++k];
        if (name == "--config") {
            options.config = value;
        } else if (name == "--proj-dir") {
            options.projDir = value;
        } else if (name == "--data") {
            // Repeats add up here, whereas for the other options the last one wins.
            options.data.push_back(value);
        } else if (name == "--host") {
            options.host = value;
        } else if (name == "--port") {
            options.port = readInt(value, 0, 65535);
            if (options.port < 0) {
                std::cerr << "terravex-feature-server: --port takes 0 to 65535\n";
                return false;
            }
        } else if (name == "--threads") {
            options.threads = readInt(value, 1, 1024);
            if (options.threads < 0) {
                std::cerr << "terravex-feature-server: --threads takes 1 to 1024\n";
                return false;
            }
        } else {
            std::cerr << "terravex-feature-server: unknown option " << name << "\n" << kUsage;
            return false;
        }
    }
    if (options.config.empty() || options.projDir.empty() || options.data.empty()) {
        std::cerr << "terravex-feature-server: --config, --proj-dir and --data are needed\n"
                  << kUsage;
        return false;
    }
    return true;
}

std::unique_ptr<Terravex::CrsConfig> loadConfig(const Options& options) {
    std::ifstream file(options.config);
    if (!file) {
        throw std::runtime_error("cannot read " + options.config);
    }
    std::stringstream text;
    // An empty file sets the failbit on text, but document is a fresh stream over its string, so
    // configure still gets a readable, empty stream.
    text << file.rdbuf();
    std::istringstream document(text.str());
    std::unique_ptr<Terravex::CrsConfig> config(
        Terravex::CrsConfig::createDefaultConfigOrFromEnvVar());
    config->configure(document);
    config->setConfigProperty("Proj4ConfigDir", options.projDir);
    // OGC API names CRSs by HTTP URIs and safe CURIEs.
    config->setConfigProperty("AcceptOgcHttpUri", "true");
    config->init();
    return config;
}

// Each keep-alive connection holds a worker for its life, so a pool of n
// serves n clients at once. Debian's build leaves TCP_NODELAY off, which
// makes every keep-alive answer wait for the peer's delayed ACK (~40 ms).
void configure(httplib::Server& server, int threads) {
    server.new_task_queue = [threads] {
        // httplib takes ownership of the pool. The factory runs when listening starts, after this
        // function has returned, hence the capture by value.
        return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };
    server.set_keep_alive_max_count(1000000);
    // This replaces httplib's own socket callback, so address reuse has to be set here too;
    // without it a quick restart can fail to bind while old connections linger in TIME_WAIT.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        // Browsers hide Content-Crs from cross-origin scripts unless it is listed as exposed.
        res.set_header("Access-Control-Allow-Origin", "*");
        res.set_header("Access-Control-Expose-Headers", "Content-Crs");
    });
    // Answers the preflight request a browser may send before a cross-origin call, for any path.
    server.Options(".*", [](const httplib::Request&, httplib::Response& res) {
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", "GET, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "*");
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // The test for an empty body keeps a 404 text that a route handler wrote itself.
        if (res.status == 404 && res.body.empty()) {
            res.set_content(
                "{\n  \"code\": \"NotFound\",\n  \"description\": \"no such path\"\n}\n",
                "application/json");
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!readOptions(argc, argv, options)) {
        return 2;
    }
    // SIGINT and SIGTERM are taken by one thread with sigwait; every other
    // thread, those of the pool included, has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of their creator, so this must come before any thread is started.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Otherwise writing to a connection the client has closed could end the process.
    signal(SIGPIPE, SIG_IGN);

    // Destruction runs in reverse order of declaration: server, service, offer, config. Each
    // object thus goes before the one it was built from.
    std::unique_ptr<Terravex::CrsConfig> config;
    std::unique_ptr<featureserver::CrsOffer> offer;
    std::unique_ptr<featureserver::Service> service;
    try {
        config = loadConfig(options);
        offer = std::make_unique<featureserver::CrsOffer>(*config);
        service.reset(new featureserver::Service{*offer, {}});
        for (const std::string& path : options.data) {
            featureserver::Collection c = featureserver::readGeoJsonCollection(path);
            // Compares with the collections already stored, so it must precede the push_back,
            // which also moves c away.
            if (service->findCollection(c.id) != nullptr) {
                throw std::runtime_error("two data files give collection " + c.id);
            }
            service->collections.push_back(std::move(c));
        }
    } catch (const std::exception& e) {
        std::cerr << "terravex-feature-server: " << e.what() << "\n";
        return 2;
    }

    httplib::Server server;
    configure(server, options.threads);
    featureserver::registerOgcApi(server, *service);
    featureserver::registerWfs(server, *service);

    int port = options.port;
    // Port 0 lets the system pick a free port, and the message below prints the one chosen.
    // Binding before the stopper starts lets a failure return with no thread left to join.
    if (port == 0) {
        port = server.bind_to_any_port(options.host);
    } else if (!server.bind_to_port(options.host, port)) {
        port = -1;
    }
    if (port < 0) {
        std::cerr << "terravex-feature-server: cannot listen on " << options.host << ":"
                  << options.port << "\n";
        return 1;
    }

    std::atomic<bool> signalled(false);
    std::thread stopper([&server, &stopSignals, &signalled] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // Set before stop, which lets listen_after_bind return in main; in the other order main
        // could still read false and signal a thread already past its sigwait.
        signalled = true;
        server.stop();
    });
    std::cout << "listening on http://" << options.host << ":" << port << "/" << std::endl;
    const bool served = server.listen_after_bind();
    if (!signalled) {
        // The server ended for another reason: wake the stopper.
        pthread_kill(stopper.native_handle(), SIGTERM);
    }
    // The stopper uses locals of main by reference, so it has to finish before they go out of
    // scope.
    stopper.join();
    return served ? 0 : 1;
}
