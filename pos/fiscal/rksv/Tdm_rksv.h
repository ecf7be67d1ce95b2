#pragma once
#include <QString>

// The statements of the Austrian mode.
struct Tdm_rksv {
    // Stores the signature on every row of one receipt.
    static const QString qry_BarverkaufGastro_RKSVUpdaten;
    // Receipt-level amounts of one receipt (they repeat on every row).
    static const QString qry_BelegBetraege;
    // Signed receipts of a period and register range, one line per receipt, in the chain's order.
    static const QString qry_tagesabrechnung_details_dep;
    // Every sale row, newest first (the sale-row dump).
    static const QString qry_dep_export;
    // The codes and counters of the signed receipts of an article (the start receipts' article).
    static const QString qry_belege_des_artikels;
    // Appends the article of a zero receipt with the defaults of a new article.
    static const QString qry_nullbelegartikel_anlegen;
};
