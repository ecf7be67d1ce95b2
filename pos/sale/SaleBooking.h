#pragma once
#include <array>

class SaleScreen;

// The booking buttons of the page "Kasse". They share one handler; what each books is given here.
struct BookingButton {
    const char* objectName;
    const char* caption;
    int paymentType; // Zahlungsart: 0 cash, 1 debit card, 2 credit card
    bool prints;     // prints the receipt
    bool proForma;   // pro-forma note: nothing stays stored
    int satzTyp;     // SatzTyp of the receipt rows (1: receipt without VAT breakdown)
    bool shown;      // hidden buttons exist in the window but are not shown
};

inline constexpr std::array<BookingButton, 7> kBookingButtons = {{
    {"btn_speichern_bon", "BAR", 0, true, false, 0, true},
    {"btn_nurspeichern", "SPEICH.", 0, false, false, 0, true},
    {"btn_bankomat", "BANKOM.", 1, true, false, 0, true},
    {"btn_kreditkarte", "KREDIT", 2, true, false, 0, true},
    {"btn_kellnerzettel", "Hilfszettel", 0, true, true, 0, true},
    {"btn_speichern", "Abrechnen", 0, true, false, 0, false},
    {"btn_speichern_beleg", "Beleg", 0, true, false, 1, false},
}};

// Booking a sale: turns the marked quantities of the served table into a receipt. The sale window
// calls it from every booking button; the booking installs itself on the window.
class SaleBooking {
public:
    virtual ~SaleBooking() = default;
    // Books for the pressed button. Returns true when the booking (or pro-forma note) succeeded: the
    // sale window then sets the visit's booked flag and closes. On false the window stays open.
    virtual bool book(const BookingButton& button, SaleScreen& screen) = 0;
};
