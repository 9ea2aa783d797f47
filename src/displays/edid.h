// Names and identifiers decoded from a monitor's EDID base block (VESA E-EDID), and
// the readable names built from a screen's maker and model.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace displays {

// The size of an EDID base block; a shorter block holds nothing.
constexpr int edid_block_size = 128;

// The maker of a PNP manufacturer identifier ("DEL": "Dell"); an identifier
// not in the table (exact case) gives itself.
QString pnp_vendor_name(const QString& id);
// The three letters of the block's maker identifier ("DEL"); empty for a short block.
QString edid_maker_id(const QByteArray& edid);
// The product code as four upper-case hexadecimal digits ("5B7F"); empty for a
// short block.
QString edid_product_code(const QByteArray& edid);
// The readable name: the maker's name and the product name of the first monitor
// name descriptor (else the product code), the product name alone when it holds the
// maker's name already; empty for a short block.
QString edid_monitor_name(const QByteArray& edid);
// The maker identifier and the product code ("DEL5B7F"): the same for every
// monitor of a model, and across restarts; empty for a short block.
QString edid_hardware_id(const QByteArray& edid);
// One name from a maker and a model, each trimmed: the one that is there, the model
// when it holds the maker's name already, else "<maker> <model>".
QString maker_model_name(const QString& manufacturer, const QString& model);

} // namespace displays
