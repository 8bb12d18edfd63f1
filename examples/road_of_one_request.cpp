// What a feature server does with Terravex for one request: it is configured
// with EPSG:4326 and EPSG:25832, is asked for a point given in
// urn:ogc:def:crs:EPSG::4326 and delivers it in EPSG:25832.
//
//   road_of_one_request CONFIG.xml PROJ_DIR [LAT LON]
#include <terravex/terravex.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::cerr << "usage: road_of_one_request CONFIG.xml PROJ_DIR [LAT LON]\n";
        return 2;
    }
    // Everything the library is asked, the reading of the point included,
    // may throw; a host reports it and carries on (here: exits 1).
    try {
        double lat = 50.0, lon = 8.0;
        if (argc == 5) {
            lat = ObHelpers::convertTextToNumeric<double>(argv[3]);
            lon = ObHelpers::convertTextToNumeric<double>(argv[4]);
        }
        std::ifstream file(argv[1]);
        if (!file) {
            std::cerr << "cannot read " << argv[1] << "\n";
            return 1;
        }
        std::stringstream text;
        text << file.rdbuf();
        std::istringstream document(text.str());

        std::unique_ptr<Terravex::CrsConfig> config(
            Terravex::CrsConfig::createDefaultConfigOrFromEnvVar());
        config->configure(document);
        config->setConfigProperty("Proj4ConfigDir", argv[2]);
        config->init();

        const Terravex::CrsCreator& creator = config->getCreator();
        Terravex::Crs source = creator.createFromName("urn:ogc:def:crs:EPSG::4326", true, true);
        Terravex::Crs target = creator.createFromName("EPSG:25832", true, true);

        // EPSG:4326 is latitude first.
        double x = lat, y = lon;
        source->transformTo(target, x, y);

        Terravex::CRSindicationFormatInfo format;
        format.format = Terravex::OgcUrn;
        std::printf("%s %.8f %.8f\n", source->getAliasOrAsFormat(format, false).c_str(), lat, lon);
        std::printf("%s %.3f %.3f\n", target->getAliasOrAsFormat(format, false).c_str(), x, y);
        return 0;
    } catch (const Terravex::TransformationException& e) {
        std::cerr << e.getServiceExceptionCode() << ": " << e.what() << "\n";
    } catch (const ObHelpers::Exception& e) {
        std::cerr << e.getServiceExceptionCode() << ": " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "error: unknown exception\n";
    }
    return 1;
}
