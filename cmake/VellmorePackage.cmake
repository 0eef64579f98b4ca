# `make package` / `cmake --build build --target package`: a Debian package of the install tree,
# built by CPack, with dependencies computed from the installed binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELLMORE_APP_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vellmore")
set(CPACK_PACKAGE_CONTACT "${VELLMORE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the Vellmore news-and-markets service")
set(CPACK_PACKAGE_DESCRIPTION
  "Vellmore shows the short news releases of the Vellmore wire for a chosen market and\n\
language, with a rotating headline tape and reader votes; Vavavud, which answers a\n\
question about a company or a market with numbered citations; what the live TV\n\
programme plays now and next; and a quote for a ticker symbol.\n\
.\n\
The package includes vellmore-demo-server, which serves the same API with sample\n\
data on the loopback interface, so the client can be tried offline.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELLMORE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELLMORE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt draws text with the fonts fontconfig finds; a desktop has some, a bare system may not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
