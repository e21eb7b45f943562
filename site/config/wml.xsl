<?xml version="1.0" encoding="UTF-8"?>
<!--
  The page tree as a WML 1.1 deck of one card.
  Text and attribute values are escaped by the serialiser; "$", which WML reads as the start of a
  variable, is doubled in every text and in every attribute of a variable-bearing kind. The text of
  a "text" element is markup already and is written as it stands.
  WML has no form element: each text field and list of a form gets a card variable, a submit field
  becomes a link whose "go" posts the form's fields (hidden values as they are, the others through
  their variables), and the card resets the variables to the fields' values whenever it is entered
  anew. File fields cannot be sent from WML and are left out.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8" indent="no" omit-xml-declaration="no"
              doctype-public="-//WAPFORUM//DTD WML 1.1//EN"
              doctype-system="http://www.wapforum.org/DTD/wml_1.1.xml"/>

  <!-- The text with every "$" doubled. -->
  <xsl:template name="wml-text">
    <xsl:param name="s"/>
    <xsl:choose>
      <xsl:when test="contains($s, '$')">
        <xsl:value-of select="substring-before($s, '$')"/>
        <xsl:text>$$</xsl:text>
        <xsl:call-template name="wml-text">
          <xsl:with-param name="s" select="substring-after($s, '$')"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$s"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- An attribute of the output element whose value may name variables. -->
  <xsl:template name="wml-attribute">
    <xsl:param name="name"/>
    <xsl:param name="value"/>
    <xsl:attribute name="{$name}">
      <xsl:call-template name="wml-text">
        <xsl:with-param name="s" select="$value"/>
      </xsl:call-template>
    </xsl:attribute>
  </xsl:template>

  <xsl:template match="/">
    <wml>
      <xsl:if test="xml/head/meta">
        <head>
          <xsl:apply-templates select="xml/head/meta"/>
        </head>
      </xsl:if>
      <card id="main">
        <xsl:if test="string(xml/head/title) != ''">
          <xsl:call-template name="wml-attribute">
            <xsl:with-param name="name" select="'title'"/>
            <xsl:with-param name="value" select="string(xml/head/title)"/>
          </xsl:call-template>
        </xsl:if>
        <xsl:variable name="fields"
                      select="xml/body//form/input[@type = 'text' or @type = 'password' or @type = '' or not(@type)]
                              | xml/body//form/select"/>
        <xsl:if test="$fields">
          <onevent type="onenterforward">
            <refresh>
              <xsl:for-each select="$fields">
                <setvar name="{generate-id()}">
                  <xsl:call-template name="wml-attribute">
                    <xsl:with-param name="name" select="'value'"/>
                    <xsl:with-param name="value">
                      <xsl:choose>
                        <xsl:when test="self::select">
                          <xsl:value-of select="option[1]/@value"/>
                        </xsl:when>
                        <xsl:otherwise>
                          <xsl:value-of select="@value"/>
                        </xsl:otherwise>
                      </xsl:choose>
                    </xsl:with-param>
                  </xsl:call-template>
                </setvar>
              </xsl:for-each>
            </refresh>
          </onevent>
        </xsl:if>
        <xsl:apply-templates select="xml/body/node()"/>
      </card>
    </wml>
  </xsl:template>

  <xsl:template match="meta">
    <meta>
      <xsl:copy-of select="@http-equiv | @name | @content | @scheme"/>
      <xsl:attribute name="forua">true</xsl:attribute>
    </meta>
  </xsl:template>

  <xsl:template match="p">
    <p>
      <xsl:if test="@align = 'left' or @align = 'center' or @align = 'right'">
        <xsl:attribute name="align">
          <xsl:value-of select="@align"/>
        </xsl:attribute>
      </xsl:if>
      <xsl:apply-templates/>
    </p>
  </xsl:template>

  <xsl:template match="text()">
    <xsl:value-of select="."/>
  </xsl:template>
  <xsl:template match="text()[contains(., '$')]">
    <xsl:call-template name="wml-text">
      <xsl:with-param name="s" select="."/>
    </xsl:call-template>
  </xsl:template>

  <xsl:template match="br">
    <br/>
  </xsl:template>

  <!-- Links and images are written as they stand unless a value holds a "$": the escaping is
       costly in the stylesheet language and rarely needed. -->
  <xsl:template match="a">
    <a href="{@href}">
      <xsl:copy-of select="@title"/>
      <xsl:apply-templates select="@href[contains(., '$')] | @title[contains(., '$')]" mode="variables"/>
      <xsl:apply-templates/>
    </a>
  </xsl:template>

  <xsl:template match="img">
    <img src="{@src}" alt="{@alt}">
      <xsl:copy-of select="@width | @height"/>
      <xsl:apply-templates select="@src[contains(., '$')] | @alt[contains(., '$')]" mode="variables"/>
    </img>
  </xsl:template>

  <!-- The attribute again with its "$" doubled; it replaces the one written before. -->
  <xsl:template match="@*" mode="variables">
    <xsl:call-template name="wml-attribute">
      <xsl:with-param name="name" select="name()"/>
      <xsl:with-param name="value" select="string(.)"/>
    </xsl:call-template>
  </xsl:template>

  <!-- A block of text whose text nodes are markup; its elements are rendered as elements. -->
  <xsl:template match="text">
    <xsl:apply-templates mode="markup"/>
  </xsl:template>
  <xsl:template match="text()" mode="markup">
    <xsl:value-of select="." disable-output-escaping="yes"/>
  </xsl:template>
  <!-- A "&" that starts no entity or character reference is written as "&amp;", so that a stray one
       in stored text does not break the page. -->
  <xsl:template match="text()[contains(., '&amp;')]" mode="markup">
    <xsl:call-template name="markup-ampersands">
      <xsl:with-param name="s" select="."/>
    </xsl:call-template>
  </xsl:template>
  <xsl:template name="markup-ampersands">
    <xsl:param name="s"/>
    <xsl:choose>
      <xsl:when test="contains($s, '&amp;')">
        <xsl:variable name="rest" select="substring-after($s, '&amp;')"/>
        <xsl:variable name="ref" select="substring-before($rest, ';')"/>
        <xsl:value-of select="substring-before($s, '&amp;')" disable-output-escaping="yes"/>
        <xsl:choose>
          <xsl:when test="$ref != '' and string-length($ref) &lt;= 10 and
                          translate($ref, 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#', '') = ''">
            <xsl:value-of select="'&amp;'" disable-output-escaping="yes"/>
          </xsl:when>
          <xsl:otherwise>
            <xsl:text>&amp;</xsl:text>
          </xsl:otherwise>
        </xsl:choose>
        <xsl:call-template name="markup-ampersands">
          <xsl:with-param name="s" select="$rest"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$s" disable-output-escaping="yes"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>
  <xsl:template match="*" mode="markup">
    <xsl:apply-templates select="."/>
  </xsl:template>

  <xsl:template match="form">
    <xsl:apply-templates/>
  </xsl:template>

  <xsl:template name="prefix">
    <xsl:if test="string(@prefix) != ''">
      <xsl:call-template name="wml-text">
        <xsl:with-param name="s" select="string(@prefix)"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>
  <xsl:template name="suffix">
    <xsl:if test="string(@suffix) != ''">
      <xsl:call-template name="wml-text">
        <xsl:with-param name="s" select="string(@suffix)"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <xsl:template match="input[@type = 'text' or @type = 'password' or @type = '' or not(@type)]">
    <xsl:call-template name="prefix"/>
    <input name="{generate-id()}">
      <xsl:if test="@type = 'password'">
        <xsl:attribute name="type">password</xsl:attribute>
      </xsl:if>
      <xsl:call-template name="wml-attribute">
        <xsl:with-param name="name" select="'value'"/>
        <xsl:with-param name="value" select="string(@value)"/>
      </xsl:call-template>
      <xsl:copy-of select="@format | @maxlength | @size"/>
    </input>
    <xsl:call-template name="suffix"/>
  </xsl:template>

  <!-- Hidden values travel in the submit link; files cannot be sent from WML. -->
  <xsl:template match="input[@type = 'hidden' or @type = 'file']"/>

  <xsl:template match="input[@type = 'submit']">
    <xsl:variable name="form" select="ancestor::form[1]"/>
    <xsl:variable name="label">
      <xsl:choose>
        <xsl:when test="string(@value) != ''">
          <xsl:value-of select="@value"/>
        </xsl:when>
        <xsl:otherwise>确定</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:call-template name="prefix"/>
    <anchor>
      <xsl:call-template name="wml-attribute">
        <xsl:with-param name="name" select="'title'"/>
        <xsl:with-param name="value" select="string($label)"/>
      </xsl:call-template>
      <xsl:call-template name="wml-text">
        <xsl:with-param name="s" select="string($label)"/>
      </xsl:call-template>
      <go accept-charset="utf-8">
        <xsl:call-template name="wml-attribute">
          <xsl:with-param name="name" select="'href'"/>
          <xsl:with-param name="value" select="string($form/@action)"/>
        </xsl:call-template>
        <xsl:if test="$form/@method = 'get' or $form/@method = 'post'">
          <xsl:attribute name="method">
            <xsl:value-of select="$form/@method"/>
          </xsl:attribute>
        </xsl:if>
        <xsl:for-each select="$form/input[string(@name) != '' and (@type = 'hidden' or @type = 'text' or @type = 'password' or @type = '' or not(@type))]
                              | $form/select[string(@name) != '']">
          <postfield name="{@name}">
            <xsl:choose>
              <xsl:when test="@type = 'hidden'">
                <xsl:call-template name="wml-attribute">
                  <xsl:with-param name="name" select="'value'"/>
                  <xsl:with-param name="value" select="string(@value)"/>
                </xsl:call-template>
              </xsl:when>
              <xsl:otherwise>
                <xsl:attribute name="value">$(<xsl:value-of select="generate-id()"/>)</xsl:attribute>
              </xsl:otherwise>
            </xsl:choose>
          </postfield>
        </xsl:for-each>
        <xsl:if test="string(@name) != ''">
          <postfield name="{@name}">
            <xsl:call-template name="wml-attribute">
              <xsl:with-param name="name" select="'value'"/>
              <xsl:with-param name="value" select="string(@value)"/>
            </xsl:call-template>
          </postfield>
        </xsl:if>
      </go>
    </anchor>
    <xsl:call-template name="suffix"/>
  </xsl:template>

  <!-- Field kinds WML has no form of show only their texts. -->
  <xsl:template match="input">
    <xsl:call-template name="prefix"/>
    <xsl:call-template name="suffix"/>
  </xsl:template>

  <xsl:template match="select">
    <xsl:call-template name="prefix"/>
    <select name="{generate-id()}">
      <xsl:apply-templates select="option"/>
    </select>
    <xsl:call-template name="suffix"/>
  </xsl:template>

  <xsl:template match="option">
    <option>
      <xsl:call-template name="wml-attribute">
        <xsl:with-param name="name" select="'value'"/>
        <xsl:with-param name="value" select="string(@value)"/>
      </xsl:call-template>
      <xsl:call-template name="wml-text">
        <xsl:with-param name="s" select="string(.)"/>
      </xsl:call-template>
    </option>
  </xsl:template>

  <!-- Text formatting that WML knows is kept; any other element shows its content. -->
  <xsl:template match="b | i | u | em | strong | big | small">
    <xsl:element name="{local-name()}">
      <xsl:apply-templates/>
    </xsl:element>
  </xsl:template>
  <xsl:template match="*">
    <xsl:apply-templates/>
  </xsl:template>
</xsl:stylesheet>
