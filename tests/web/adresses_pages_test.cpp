#include "web/adresses.h"

#include "app/constantes.h"

#include <gtest/gtest.h>

using namespace ovrel;

namespace {
const std::string D(DOMAINE_CLOUD);
const std::string UUID = "0f8fad5b-d9cb-469f-a165-70867728950e";
std::optional<std::string> u(const std::string& texte) { return texte; }
std::string studio() { return BASE_CLOUD(); }
std::string configurer(const std::string& id) { return studio() + "/studio/site/" + id + "/configurer"; }
}  // namespace

TEST(EstMesOvrels, CheminStudioSurLHoteDuStudio) {
    EXPECT_TRUE(estMesOvrels(u(studio() + "/studio")));
    EXPECT_TRUE(estMesOvrels(u(studio() + "/studio/")));
    EXPECT_TRUE(estMesOvrels(u(studio() + "/studio?onglet=2#haut")));
    EXPECT_TRUE(estMesOvrels(u("https://STUDIO." + D + "/studio")));
    EXPECT_FALSE(estMesOvrels(u(studio() + "/studio//")));
    EXPECT_FALSE(estMesOvrels(u(studio() + "/studio/site")));
    EXPECT_FALSE(estMesOvrels(u(studio() + "/Studio")));
    EXPECT_FALSE(estMesOvrels(u(studio() + "/")));
    EXPECT_FALSE(estMesOvrels(u("https://www." + D + "/studio")));
    EXPECT_FALSE(estMesOvrels(std::nullopt));
    EXPECT_FALSE(estMesOvrels(u("about:blank")));
    EXPECT_FALSE(estMesOvrels(u("pas une adresse")));
}

TEST(IdDeConfigurer, UuidTelQuEcrit) {
    EXPECT_EQ(idDeConfigurer(u(configurer(UUID))), UUID);
    const std::string majuscules = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    EXPECT_EQ(idDeConfigurer(u(configurer(majuscules))), majuscules);
    EXPECT_EQ(idDeConfigurer(u(studio() + "//studio/site//" + UUID + "/configurer/?x=1")), UUID);
}

TEST(IdDeConfigurer, FormeDuCheminEtHote) {
    EXPECT_EQ(idDeConfigurer(u(configurer("pas-un-uuid"))), std::nullopt);
    EXPECT_EQ(idDeConfigurer(u(configurer(UUID.substr(0, 35)))), std::nullopt);
    EXPECT_EQ(idDeConfigurer(u(configurer("0f8fad5b-d9cb-469f-a165-70867728950g"))), std::nullopt);
    EXPECT_EQ(idDeConfigurer(u(configurer("0f8fad5bd-9cb-469f-a165-70867728950e"))), std::nullopt);
    EXPECT_EQ(idDeConfigurer(u(configurer("{" + UUID + "}"))), std::nullopt);
    EXPECT_EQ(idDeConfigurer(u(configurer(UUID) + "/encore")), std::nullopt);
    EXPECT_EQ(idDeConfigurer(u(studio() + "/studio/sites/" + UUID + "/configurer")), std::nullopt);
    EXPECT_EQ(idDeConfigurer(u("https://autre." + D + "/studio/site/" + UUID + "/configurer")), std::nullopt);
    EXPECT_EQ(idDeConfigurer(std::nullopt), std::nullopt);
}

TEST(SerieDeConfigurer, PremierElementSerieNonVide) {
    EXPECT_EQ(serieDeConfigurer(u(configurer(UUID) + "?serie=ab-12&serie=ZZ")), "ab-12");
    EXPECT_EQ(serieDeConfigurer(u(configurer(UUID) + "?x=1&serie=K%20123")), "K 123");
    EXPECT_EQ(serieDeConfigurer(u(configurer(UUID) + "?serie=&serie=K1")), std::nullopt);
    EXPECT_EQ(serieDeConfigurer(u(configurer(UUID) + "?serie=-%20-&serie=K1")), std::nullopt);
    EXPECT_EQ(serieDeConfigurer(u(configurer(UUID) + "?serie&serie=K1")), std::nullopt);
    EXPECT_EQ(serieDeConfigurer(u(configurer(UUID) + "?Serie=K1")), std::nullopt);
    EXPECT_EQ(serieDeConfigurer(u(configurer(UUID))), std::nullopt);
    EXPECT_EQ(serieDeConfigurer(u(configurer("x") + "?serie=K1")), std::nullopt);
}

TEST(SerieAOuvrir, LienDuSchemaDeLApplication) {
    EXPECT_EQ(serieAOuvrir("ovrelstudio://ouvrir?serie=ab-12"), "ab-12");
    EXPECT_EQ(serieAOuvrir("OVRELSTUDIO://OUVRIR?serie=K1"), "K1");
    EXPECT_EQ(serieAOuvrir("ovrelstudio://ouvrir?autre=1&serie=K1&serie=K2"), "K1");
    EXPECT_EQ(serieAOuvrir("ovrelstudio://ouvrir?Serie=K1"), std::nullopt);
    EXPECT_EQ(serieAOuvrir("ovrelstudio://ouvrir?serie"), std::nullopt);
    EXPECT_EQ(serieAOuvrir("ovrelstudio://ouvrir?serie=--"), std::nullopt);
    EXPECT_EQ(serieAOuvrir("ovrelstudio://connexion?serie=K1"), std::nullopt);
    EXPECT_EQ(serieAOuvrir("https://ouvrir?serie=K1"), std::nullopt);
    EXPECT_EQ(serieAOuvrir("ovrelstudio:ouvrir?serie=K1"), std::nullopt);
    EXPECT_EQ(serieAOuvrir("ovrelstudio://ouvrir?serie=a b"), std::nullopt);  // does not parse
}

TEST(SerieAOuvrir, VingtQuatreCaracteresSignificatifsAuPlus) {
    const std::string vingtQuatre = "abcdefghijklmnopqrstuvwx";
    const std::string avecTirets = "--" + vingtQuatre.substr(0, 12) + "%20-%20" + vingtQuatre.substr(12) + "-----";
    EXPECT_EQ(serieAOuvrir("ovrelstudio://ouvrir?serie=" + vingtQuatre), vingtQuatre);
    EXPECT_EQ(serieAOuvrir("ovrelstudio://ouvrir?serie=" + avecTirets),
              "--" + vingtQuatre.substr(0, 12) + " - " + vingtQuatre.substr(12) + "-----");
    EXPECT_EQ(serieAOuvrir("ovrelstudio://ouvrir?serie=" + vingtQuatre + "y"), std::nullopt);
    // Counted in characters, not bytes: 24 "é" are 48 bytes.
    std::string accents;
    for (int i = 0; i < 24; ++i) accents += "%C3%A9";
    EXPECT_TRUE(serieAOuvrir("ovrelstudio://ouvrir?serie=" + accents).has_value());
    EXPECT_FALSE(serieAOuvrir("ovrelstudio://ouvrir?serie=" + accents + "%C3%A9").has_value());
}

TEST(EstPieceJointe, TypeAvantLePremierPointVirgule) {
    EXPECT_TRUE(estPieceJointe(u("attachment; filename=\"livret.pdf\"")));
    EXPECT_TRUE(estPieceJointe(u("Attachment")));
    EXPECT_TRUE(estPieceJointe(u(" \tATTACHMENT  ;filename=a")));
    EXPECT_FALSE(estPieceJointe(u("inline; filename=\"attachment.pdf\"")));
    EXPECT_FALSE(estPieceJointe(u("attachments")));
    EXPECT_FALSE(estPieceJointe(u("attach ment")));
    EXPECT_FALSE(estPieceJointe(u("")));
    EXPECT_FALSE(estPieceJointe(u(";attachment")));
    EXPECT_FALSE(estPieceJointe(std::nullopt));
}

TEST(EstFicheEtiquette, HoteDeConfianceEtCheminDesEtiquettes) {
    EXPECT_TRUE(estFicheEtiquette(u("http://192.168.1.20/admin/etiquette/K1")));
    EXPECT_TRUE(estFicheEtiquette(u("https://box-1.local:8443/admin/etiquette/")));
    EXPECT_TRUE(estFicheEtiquette(u(studio() + "/admin/etiquette/K1?imprimer=1")));
    EXPECT_FALSE(estFicheEtiquette(u("http://8.8.8.8/admin/etiquette/K1")));
    EXPECT_FALSE(estFicheEtiquette(u("http://192.168.1.20/admin/etiquettes/K1")));
    EXPECT_FALSE(estFicheEtiquette(u("http://192.168.1.20/admin/etiquette")));
    EXPECT_FALSE(estFicheEtiquette(u("http://192.168.1.20/Admin/etiquette/K1")));
    EXPECT_FALSE(estFicheEtiquette(u("about:blank")));
    EXPECT_FALSE(estFicheEtiquette(std::nullopt));
}

namespace {
const std::string FICHE = "http://192.168.1.20/admin/etiquette/K1";
}

TEST(QuitteLaFiche, EnvoiDuLivretJamaisUnDepart) {
    EXPECT_FALSE(quitteLaFiche(FICHE, "http://192.168.1.20/admin/livret", std::string("POST"), false, true));
    EXPECT_FALSE(quitteLaFiche(FICHE, "http://192.168.1.20/admin/livret", std::string("post"), true, true));
    EXPECT_TRUE(quitteLaFiche(FICHE, "http://192.168.1.20/admin/livret", std::string("GET"), false, true));
    EXPECT_TRUE(quitteLaFiche(FICHE, "http://192.168.1.20/admin/livret", std::nullopt, false, true));
    EXPECT_TRUE(quitteLaFiche(FICHE, "http://192.168.1.20/admin/livret/x", std::string("POST"), false, true));
}

TEST(QuitteLaFiche, RechargementEtAncres) {
    EXPECT_TRUE(quitteLaFiche(FICHE, FICHE, std::nullopt, true, true));
    EXPECT_TRUE(quitteLaFiche(FICHE + "#haut", FICHE + "#haut", std::string("GET"), true, true));
    EXPECT_FALSE(quitteLaFiche(FICHE, FICHE + "#bas", std::nullopt, false, true));
    EXPECT_FALSE(quitteLaFiche(FICHE + "#haut", FICHE + "#bas", std::nullopt, false, true));
    EXPECT_TRUE(quitteLaFiche(FICHE + "#haut", FICHE, std::nullopt, false, true));
    EXPECT_TRUE(quitteLaFiche(FICHE, FICHE, std::nullopt, false, true));
    EXPECT_TRUE(quitteLaFiche(FICHE, "http://192.168.1.20/admin/etiquette/K2#bas", std::nullopt, false, true));
    EXPECT_TRUE(quitteLaFiche(FICHE, "http://192.168.1.20/admin/etiquette/K1?x=1#bas", std::nullopt, false, true));
    EXPECT_TRUE(quitteLaFiche(FICHE, "pas une adresse#bas", std::nullopt, false, true));
}

TEST(QuitteLaFiche, SousCadresEtPagesOrdinaires) {
    EXPECT_FALSE(quitteLaFiche(FICHE, "https://ailleurs.example/", std::nullopt, true, false));
    EXPECT_FALSE(quitteLaFiche(u("http://192.168.1.20/admin/"), "https://ailleurs.example/", std::nullopt, true, true));
    EXPECT_FALSE(quitteLaFiche(u("http://8.8.8.8/admin/etiquette/K1"), "https://ailleurs.example/", std::nullopt,
                               false, true));
    EXPECT_FALSE(quitteLaFiche(std::nullopt, FICHE, std::nullopt, true, true));
}

TEST(AdresseSansAncre, RetireSeulementLAncre) {
    EXPECT_EQ(adresseSansAncre("https://u:p@h.local:81/a/b?x=1#f"), "https://u:p@h.local:81/a/b?x=1");
    EXPECT_EQ(adresseSansAncre("https://h.local/a#"), "https://h.local/a");
    EXPECT_EQ(adresseSansAncre("https://h.local/a%20b"), "https://h.local/a%20b");
    EXPECT_EQ(adresseSansAncre("pas une adresse#f"), "pas une adresse#f");
}

TEST(AdresseSansSecret, SchemaHotePortEtCheminSeulement) {
    EXPECT_EQ(adresseSansSecret(u("https://moi:secret@box-1.local:8443/studio/x?jeton=abc&y=2#frag")),
              "https://box-1.local:8443/studio/x");
    EXPECT_EQ(adresseSansSecret(u(studio() + "/studio/app/session?jeton=abc")), studio() + "/studio/app/session");
    EXPECT_EQ(adresseSansSecret(std::nullopt), "?");
    EXPECT_EQ(adresseSansSecret(u("http://h/a b?jeton=abc")), "?");
    EXPECT_EQ(adresseSansSecret(u("")), "?");
}
