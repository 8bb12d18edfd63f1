// A host that uses only the CRS layer, as most servers do: it checks the
// version, configures, resolves, transforms and writes an identifier, and
// calls nothing of the companion library itself, so its link line may drop
// that library; the installed library must then find it on its own.
//
//   crs_host PROJ_DIR
#include <terravex/terravex.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: crs_host PROJ_DIR\n");
        return 2;
    }
    // The headers and the library it loads are of one version.
    const std::string headers = std::to_string(TERRAVEX_VERSION_MAJOR) + "." +
                                std::to_string(TERRAVEX_VERSION_MINOR) + "." +
                                std::to_string(TERRAVEX_VERSION_PATCH);
    if (headers != Terravex::versionString()) {
        std::printf("FAILED: headers %s, library %s\n", headers.c_str(), Terravex::versionString());
        return 1;
    }
    try {
        std::unique_ptr<Terravex::CrsConfig> config(
            Terravex::CrsConfig::createDefaultConfigOrFromEnvVar());
        std::istringstream document(
            "<CrsConfiguration><CRS>EPSG:4326</CRS><CRS>EPSG:25832</CRS></CrsConfiguration>");
        config->configure(document);
        config->setConfigProperty("Proj4ConfigDir", argv[1]);
        config->init();

        const Terravex::CrsCreator& creator = config->getCreator();
        Terravex::Crs source = creator.createFromName("urn:ogc:def:crs:EPSG::4326", true, true);
        Terravex::Crs target = creator.createFromName("EPSG:25832", true, true);
        double x = 50.0, y = 8.0;
        source->transformTo(target, x, y);
        const std::string urn = target->getAliasOrAsOgcURN("", false);
        if (std::fabs(x - 428333.552) > 0.01 || std::fabs(y - 5539109.815) > 0.01 ||
            urn != "urn:ogc:def:crs:EPSG::25832") {
            std::printf("FAILED: %s %.3f %.3f\n", urn.c_str(), x, y);
            return 1;
        }
    } catch (const Terravex::TransformationException& e) {
        std::printf("FAILED: %s: %s\n", e.getServiceExceptionCode().c_str(), e.what());
        return 1;
    } catch (const std::exception& e) {
        std::printf("FAILED: %s\n", e.what());
        return 1;
    }
    std::printf("crs host ok\n");
    return 0;
}
