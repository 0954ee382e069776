# Sourced by the concurrency test and the concurrency trials: a folder of colliding invoices whose names can
# be checked against their contents afterwards.

# make_folder FOLDER FILES: invoices with three numbers shared by all (every move races the others for the
# same free suffix), one supplier for all, and a customer of their own, so a name given after the customer
# tells which invoice it was built from.
make_folder() {
    mkdir -p "$1"
    local i
    for ((i = 0; i < $2; i++)); do
        printf '<FatturaElettronica><CedentePrestatore><IdCodice>01234567890</IdCodice><Denominazione>ACME</Denominazione></CedentePrestatore><CessionarioCommittente><IdCodice>%011d</IdCodice><Denominazione>CLIENTE SPA</Denominazione></CessionarioCommittente><DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento><Data>2019-08-22</Data><Numero>%d</Numero></DatiGeneraliDocumento></FatturaElettronica><!-- %d -->' \
            $((i + 1000)) $((i % 3)) "$i" >"$1/in$i.xml"
    done
}

# contents FOLDER: one checksum per file, sorted.
contents() {
    (cd "$1" && find . -type f -exec md5sum {} + | cut -d' ' -f1 | sort)
}

# check_names FOLDER: prints "misnamed N unread M empty E": files whose name is neither their own first
# name nor a name built from their own values after the supplier or the customer; of those, the ones whose
# name was built from another invoice's values (a file moved that its run had not read); empty files
# (reservations left behind). Prints each misnamed file on standard error.
check_names() {
    local empty
    empty=$(find "$1" -type f -empty | wc -l)
    grep -H '' -- "$1"/* 2>/dev/null | awk -v empty="$empty" '
        function value(text, tag, nth,    rest, k, start) {
            rest = text
            for (k = 1; k <= nth; k++) {
                start = index(rest, "<" tag ">")
                if (start == 0)
                    return ""
                rest = substr(rest, start + length(tag) + 2)
            }
            return substr(rest, 1, index(rest, "</" tag ">") - 1)
        }
        {
            colon = index($0, ":")
            path = substr($0, 1, colon - 1)
            text = substr($0, colon + 1)
            name = path
            sub(/.*\//, "", name)
            match(text, /<!-- [0-9]+ -->/)
            id = substr(text, RSTART + 5, RLENGTH - 9)
            if (name == "in" id ".xml")
                next
            base = name
            sub(/(_[0-9A-F][0-9A-F][0-9A-F][0-9A-F]?)?\.xml$/, "", base)
            num = value(text, "Numero", 1)
            supplier = "TD01 2019-08-22  " num "  " value(text, "IdCodice", 1) " " value(text, "Denominazione", 1)
            customer = "TD01 2019-08-22  " num "  " value(text, "IdCodice", 2) " " value(text, "Denominazione", 2)
            if (base == supplier || base == customer)
                next
            misnamed++
            if (base ~ /^TD01 2019-08-22  /)
                unread++
            print "misnamed: " name " holds invoice " id > "/dev/stderr"
        }
        END { printf "misnamed %d unread %d empty %d\n", misnamed, unread, empty }'
}
